/*
 * Turns raw bytes into Qt text through characterForByte, one QChar for each byte, growing the
 * string once before filling in the new part.
 */
#include "ByteText.h"

#include "ByteCharacters.h"

namespace sonafex {

QChar charForByte(unsigned char byte) {
  return QChar(characterForByte(byte));
}

void appendBytesAsText(QString& text, std::string_view bytes) {
  const qsizetype start = text.size();
  text.resize(start + static_cast<qsizetype>(bytes.size()));
  QChar* out = text.data() + start;
  for (const char byte : bytes) *out++ = QChar(characterForByte(static_cast<unsigned char>(byte)));
}

}  // namespace sonafex
