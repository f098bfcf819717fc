// sonafex.exe: the four windows on the Win32 API, over the same core as the
// Qt program.
#include <windows.h>

#include "Application.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int) {
  sonafex::createForms();
  const int status = sonafex::runEventLoop();
  sonafex::destroyForms();
  return status;
}
