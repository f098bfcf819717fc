#include "ErrorBox.h"

#include <windows.h>

#include "Application.h"
#include "Failures.h"
#include "WideText.h"

namespace sonafex {

void ErrorBox(const std::string& message) {
  // Task-modal with no owner: every window of the program is disabled while
  // the box is up, not only the one whose handler failed.
  MessageBoxW(nullptr, wideFromUtf8(errorBoxText(message)).c_str(), applicationTitle().c_str(),
              MB_OK | MB_ICONERROR | MB_TASKMODAL);
}

}  // namespace sonafex
