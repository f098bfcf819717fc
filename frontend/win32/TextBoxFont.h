// The font of the views' text boxes. Every byte of a name shows there as one
// character of the byte table, and a character the font has no glyph for
// draws as the font's empty box: the control bytes would all look alike.
// GDI draws an edit control's text from one face, with no fallback the
// program can count on for these characters (Wine has none at all), so the
// text boxes take a face that has every character of the table.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace sonafex {

/// The faces tried when the windows' own face lacks a character of the byte
/// table, in order. Each is checked glyph by glyph before it is used; a face
/// that is not installed comes out as a substitute, which the check turns down.
inline constexpr std::wstring_view kTextBoxFaces[] = {
    L"FreeSans",             // the face the Qt windows draw the control pictures from
    L"Segoe UI Symbol",      // Windows 7 and later
    L"Lucida Sans Unicode",  // every Windows since NT 4
    L"Arial Unicode MS",     // Office
};

/// A font of the windows' kind (normal weight, proportional, sans serif) of
/// that face and character height in pixels.
HFONT createFont(std::wstring_view face, int pixels);

/// The characters of the byte table that the font selected into dc has no
/// glyph for, each once, in byte order.
std::wstring missingByteCharacters(HDC dc);

/// The text boxes' font at that character height: the windows' face when it
/// has every character of the byte table, else the first of kTextBoxFaces that
/// has, else the windows' face all the same. The caller owns the font.
HFONT createTextBoxFont(int pixels);

}  // namespace sonafex
