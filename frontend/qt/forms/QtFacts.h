// The shared window facts in Qt's terms.
#pragma once

#include <QPalette>
#include <QSize>

#include "WindowFacts.h"

namespace sonafex {

/// The palette role that stands for a platform colour role. Qt has no
/// caption-text role; the text colour of a selection (white on a dark bar in
/// most styles) is its nearest relative.
constexpr QPalette::ColorRole paletteRole(facts::ColourRole role) {
  switch (role) {
    case facts::ColourRole::ButtonFace:
      return QPalette::Button;
    case facts::ColourRole::CaptionText:
      return QPalette::HighlightedText;
    case facts::ColourRole::WindowText:
    case facts::ColourRole::Black:
      break;
  }
  return QPalette::WindowText;
}

constexpr QSize outerSize(const facts::WindowFacts& window) {
  return {window.outerWidth, window.outerHeight};
}

}  // namespace sonafex
