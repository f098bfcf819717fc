#include "MemoLines.h"

#include <QPlainTextEdit>

#include "ByteText.h"

namespace sonafex {

MemoLines::MemoLines(QPlainTextEdit* memo) : memo_(memo) {}

// Runs while a failure unwinds too, so the lines shown before it stay shown.
MemoLines::~MemoLines() {
  if (cleared_) {
    memo_->setPlainText(pending_);
  } else if (appended_) {
    memo_->appendPlainText(pending_);
  }
}

void MemoLines::clear() {
  cleared_ = true;
  appended_ = false;
  pending_.clear();
}

void MemoLines::append(std::string_view line) {
  if (appended_) pending_ += QLatin1Char('\n');
  appended_ = true;
  appendBytesAsText(pending_, line);
}

}  // namespace sonafex
