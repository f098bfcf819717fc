// The Problems window: every file that could not be read and everything the
// check finds in the opened libraries, one a line in a list that scrolls,
// in a window of its own that can be resized and left open.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace sonafex {

class ProblemsWindow {
 public:
  static void registerClass(HINSTANCE instance);
  ProblemsWindow(HWND owner, HINSTANCE instance, HFONT font);
  ~ProblemsWindow();
  ProblemsWindow(const ProblemsWindow&) = delete;
  ProblemsWindow& operator=(const ProblemsWindow&) = delete;

  HWND handle() const { return window_; }
  /// Shows the lines (or that every file was read) and brings the window up.
  void show(const std::vector<std::string>& lines);
  /// Takes lines into a shown window; a hidden one waits for show().
  void update(const std::vector<std::string>& lines);
  bool preTranslate(MSG& msg);

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void fill(const std::vector<std::string>& lines);
  void layOut();

  HWND window_ = nullptr;
  HWND list_ = nullptr;
  HWND close_ = nullptr;
};

}  // namespace sonafex
