// A view's text box as the listing operations see it.
#pragma once

#include <windows.h>

#include <string>

#include "DisplayLines.h"

namespace sonafex {

/// Collects the lines of one action and hands them to the edit control once,
/// when the action is over (normally or by a failure): the user sees nothing
/// before the handler returns anyway, and one WM_SETTEXT is far quicker than
/// 100,000 appends.
class EditLines final : public DisplayLines {
 public:
  explicit EditLines(HWND edit);
  ~EditLines() override;
  EditLines(const EditLines&) = delete;
  EditLines& operator=(const EditLines&) = delete;

  void clear() override;
  void append(std::string_view line) override;

 private:
  HWND edit_;
  std::wstring pending_;
  bool cleared_ = false;
  bool appended_ = false;
};

}  // namespace sonafex
