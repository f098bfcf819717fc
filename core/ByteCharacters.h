// How a byte of a listing line appears in a text box: one visible character
// per byte, so a line is never cut or merged with the next, and the user can
// count bytes on the screen. The export files keep the raw bytes.
#pragma once

namespace sonafex {

/// The UTF-16 character shown for one byte: 32 to 126 as ASCII, 128 to 255 as
/// Windows-1252, and a visible stand-in for control and unassigned bytes.
char16_t characterForByte(unsigned char byte);

}  // namespace sonafex
