// The characters of frontend/common/ByteCharacters.h as Qt text.
#pragma once

#include <QChar>
#include <QString>
#include <string_view>

namespace sonafex {

/// The character shown for one byte (characterForByte).
QChar charForByte(unsigned char byte);

/// Appends the characters for bytes to text.
void appendBytesAsText(QString& text, std::string_view bytes);

}  // namespace sonafex
