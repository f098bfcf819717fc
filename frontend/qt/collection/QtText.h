#pragma once

#include <QFontMetrics>
#include <QString>
#include <string_view>

#include "TypedText.h"

namespace sonafex {

// The collection layer's words are UTF-8; Qt wants them as QString.
inline QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

/// A library's text cut to width pixels in this font by the rule both windows
/// share: the folder part's middle goes first, the file name and the count last.
inline QString elidedLibrary(const QString& path, const QString& suffix, const QFontMetrics& metrics, int width) {
  return QString::fromStdString(collection::elidedLibraryText(
      path.toStdString(), suffix.toStdString(), width,
      [&](std::string_view text) { return metrics.horizontalAdvance(qText(text)); }));
}

}  // namespace sonafex
