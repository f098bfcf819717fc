// What the four windows share: the font, the outer size with the frame
// counted in, the scroll range that follows the controls, and the pictures.
#pragma once

#include <QPalette>
#include <QSize>

class QFont;
class QPixmap;
class QString;
class QWidget;

namespace sonafex {

/// "MS Sans Serif" at 8 points where it is installed, else a sans face with
/// the same 11-pixel character height; FreeSans draws the control pictures
/// that neither has.
QFont formFont();

/// Gives a window its font and background, and keeps its frame-inclusive size
/// at outerSize once the window manager has told us the frame (without one,
/// as under a bare X server or the offscreen platform, outer and inner agree).
void applyFormRules(QWidget* form, QWidget* client, QPalette::ColorRole background, QSize outerSize);

/// Makes client at least as large as its visible controls, so the scroll area
/// around it shows scroll bars when the window is made smaller than them.
void fitClientToControls(QWidget* client);

/// A picture from the resources with its white pixels transparent.
QPixmap maskedPicture(const QString& resourcePath);

/// A picture from the resources, opaque.
QPixmap picture(const QString& resourcePath);

}  // namespace sonafex
