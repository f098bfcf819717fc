// The library view: lists the picked library and the category names.
#pragma once

#include "Form.h"

namespace sonafex {

class TForm1 final : public Form {
 public:
  TForm1();

  void Button1Click();
  void Button2Click();
  void FormClose();

  HWND Label1;
  HWND Button1;
  HWND Button2;
  HWND Memo1;
  HWND Memo2;

 private:
  void onClick(HWND button) override;
  void onClose() override;
  void placeFirstTime() override;
};

extern TForm1* Form1;

}  // namespace sonafex
