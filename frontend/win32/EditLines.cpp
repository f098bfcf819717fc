#include "EditLines.h"

#include "WideText.h"

namespace sonafex {

EditLines::EditLines(HWND edit) : edit_(edit) {}

// Runs while a failure unwinds too, so the lines shown before it stay shown.
EditLines::~EditLines() {
  if (cleared_) {
    SetWindowTextW(edit_, pending_.c_str());
  } else if (appended_) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(edit_)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(edit_, text.data(), static_cast<int>(text.size()))));
    if (!text.empty()) text += L"\r\n";
    SetWindowTextW(edit_, (text + pending_).c_str());
  }
}

void EditLines::clear() {
  cleared_ = true;
  appended_ = false;
  pending_.clear();
}

void EditLines::append(std::string_view line) {
  // The byte 13 shows as a control picture, so the only line breaks in the
  // box are these.
  if (appended_) pending_ += L"\r\n";
  appended_ = true;
  appendBytesAsCharacters(pending_, line);
}

}  // namespace sonafex
