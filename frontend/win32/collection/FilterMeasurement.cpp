// The Win32 window's filter benchmark (bench/gui/bench-win32-filter.sh):
// when SONAFEX_COLLECTION_MEASURE is set, the window types into its own filter
// once the libraries are read, as keys would (the text set, EN_CHANGE taken),
// repaints everything each time, prints the figures on standard error, one
// "key value" a line, and ends.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "CollectionWindow.h"

namespace sonafex {

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

bool CollectionWindow::measureFilterIfAsked() {
  if (std::getenv("SONAFEX_COLLECTION_MEASURE") == nullptr) return false;
  std::fprintf(stderr, "patches %zu\n", model_.patchCount());
  // A row picked first, as after a user's click: the filter keeps it.
  ListView_SetItemState(list_, 0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  const auto repaint = [this] { RedrawWindow(window_, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN); };
  repaint();
  // Typing "pad", then taking it back, then "b": each keystroke's text.
  const std::vector<std::wstring> typed = {L"p", L"pa", L"pad", L"pa", L"p", L"", L"b", L""};
  std::vector<double> times;
  std::vector<double> applied;  // the rows, the chart's counts and the status bar, before any paint
  for (int round = 0; round < 3; ++round) {
    for (const std::wstring& text : typed) {
      const auto start = std::chrono::steady_clock::now();
      SetWindowTextW(filter_, text.c_str());  // EN_CHANGE: the filter applied
      applied.push_back(millisecondsSince(start));
      repaint();
      times.push_back(millisecondsSince(start));
    }
  }
  std::sort(times.begin(), times.end());
  std::sort(applied.begin(), applied.end());
  std::fprintf(stderr, "filter-keystroke-median-ms %.1f\n", times[times.size() / 2]);
  std::fprintf(stderr, "filter-keystroke-max-ms %.1f\n", times.back());
  std::fprintf(stderr, "filter-applied-median-ms %.1f\n", applied[applied.size() / 2]);
  // What one message to the list costs: each message a list view subclassed
  // by SetWindowSubclass takes looks up a window property, under Wine a
  // round trip to its server.
  const auto messages = std::chrono::steady_clock::now();
  for (int k = 0; k < 1000; ++k) ListView_GetItemCount(list_);
  std::fprintf(stderr, "list-message-us %.2f\n", millisecondsSince(messages));
  // Where the time went before: clearing the marks of every row at once.
  const auto start = std::chrono::steady_clock::now();
  ListView_SetItemState(list_, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
  std::fprintf(stderr, "unmark-every-row-at-once-ms %.1f\n", millisecondsSince(start));
  std::fflush(stderr);
  PostMessageW(window_, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace sonafex
