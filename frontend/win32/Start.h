// The start window: the title screen and the button that begins a run. It is
// the application's main window: closing it ends the program.
#pragma once

#include "Form.h"

namespace sonafex {

class TMain final : public Form {
 public:
  TMain();

  void BitBtn1Click();

  HWND Image1;
  HWND BitBtn1;

 private:
  void onClick(HWND button) override;
  void onClose() override;
};

extern TMain* Main;

}  // namespace sonafex
