// A view's text box as the listing operations see it.
#pragma once

#include <QString>

#include "DisplayLines.h"

class QPlainTextEdit;

namespace sonafex {

/// Collects the lines of one action and hands them to the text box once, when
/// the action is over (normally or by a failure): a text box relaid out per
/// appended line would make a 100,000-record library take minutes, and the
/// user sees nothing before the handler returns anyway.
class MemoLines final : public DisplayLines {
 public:
  explicit MemoLines(QPlainTextEdit* memo);
  ~MemoLines() override;
  MemoLines(const MemoLines&) = delete;
  MemoLines& operator=(const MemoLines&) = delete;

  void clear() override;
  void append(std::string_view line) override;

 private:
  QPlainTextEdit* memo_;
  QString pending_;
  bool cleared_ = false;
  bool appended_ = false;
};

}  // namespace sonafex
