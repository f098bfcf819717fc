// The category chart as a child window: painted with GDI from the shared
// layout, which holds every number; a click on a bar tells the parent.
#pragma once

#include <windows.h>

#include <vector>

#include "ChartLayout.h"

namespace sonafex {

class CategoryChartView {
 public:
  /// Sent to the parent on a click on a bar: wParam the category number
  /// (0 for "Other").
  static constexpr UINT kBarClicked = WM_APP + 1;

  static void registerClass(HINSTANCE instance);
  /// Creates the chart as a child of parent with that font.
  CategoryChartView(HWND parent, int id, HFONT font);
  HWND handle() const { return window_; }
  void setEntries(std::vector<collection::ChartEntry> entries);

 private:
  static LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  collection::ChartLayout layout() const;
  void paint();
  void onClick(int x, int y);

  HWND window_ = nullptr;
  HFONT font_;
  std::vector<collection::ChartEntry> entries_;
};

}  // namespace sonafex
