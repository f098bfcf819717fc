// The semantic view: lists the 255 entries of the picked semantic file.
#pragma once

#include "Form.h"

namespace sonafex {

class TSeman final : public Form {
 public:
  TSeman();

  void Button1Click();
  void FormClose();

  HWND Label2;
  HWND Memo1;
  HWND Button1;

 private:
  void onClick(HWND button) override;
  void onClose() override;
};

extern TSeman* Seman;

}  // namespace sonafex
