// How a byte of a listing line appears in a text box: one visible character
// per byte, so a line is never cut or merged with the next, and the user can
// count bytes on the screen. The export files keep the raw bytes.
#pragma once

#include <QChar>
#include <QString>
#include <string_view>

namespace sonafex {

/// The character shown for one byte: 32 to 126 as ASCII, 128 to 255 as
/// Windows-1252, and a visible stand-in for control and unassigned bytes.
QChar charForByte(unsigned char byte);

/// Appends the characters for bytes to text.
void appendBytesAsText(QString& text, std::string_view bytes);

}  // namespace sonafex
