/*
 * Builds the program's caption from its executable's path, and creates, serves and deletes the
 * four windows held in global pointers. The caption is worked out once, on the first request. The
 * event loop dereferences all four pointers, so it may run only between createForms and
 * destroyForms.
 */
#include "Application.h"

#include <windows.h>

#include "Form.h"
#include "Semantic.h"
#include "Start.h"
#include "TitleRule.h"
#include "Unit1.h"
#include "Vyb.h"

namespace sonafex {

const std::wstring& applicationTitle() {
  static const std::wstring title = [] {
    std::wstring path(MAX_PATH, L'\0');
    DWORD length = 0;
    // A result equal to the buffer size means the path was cut off, so the buffer doubles (260,
    // then 520) until it fits.
    while ((length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()))) == path.size())
      path.resize(path.size() * 2);
    path.resize(length);
    const std::u16string title = applicationTitle(
        std::u16string_view(reinterpret_cast<const char16_t*>(path.data()), path.size()), [](std::u16string_view text) {
          std::u16string lower(text);
          CharLowerBuffW(reinterpret_cast<wchar_t*>(lower.data()), static_cast<DWORD>(lower.size()));
          return lower;
        });
    return std::wstring(title.begin(), title.end());
  }();
  return title;
}

void createForms() {
  // The classes must exist before a form's constructor creates its window.
  Form::registerClasses(GetModuleHandleW(nullptr));
  Main = new TMain;
  Main->show();
  Form1 = new TForm1;
  Vybor = new TVybor;
  Seman = new TSeman;
}

int runEventLoop() {
  MSG msg{};
  // Zero means WM_QUIT and -1 an error; both end the loop.
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
    // Tab and the arrow keys move the focus between a window's controls.
    bool handled = false;
    for (Form* form :
         {static_cast<Form*>(Main), static_cast<Form*>(Form1), static_cast<Form*>(Vybor), static_cast<Form*>(Seman)}) {
      if (form->handleDialogMessage(msg)) {
        handled = true;
        break;
      }
    }
    if (handled) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  // After WM_QUIT this is the code given to PostQuitMessage.
  return static_cast<int>(msg.wParam);
}

void destroyForms() {
  delete Seman;
  delete Vybor;
  delete Form1;
  delete Main;
  Seman = nullptr;
  Vybor = nullptr;
  Form1 = nullptr;
  Main = nullptr;
}

}  // namespace sonafex
