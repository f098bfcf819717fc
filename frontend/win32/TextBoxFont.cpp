/*
 * Finds a font that has a glyph for each character the 256 bytes show as. One helper gathers those
 * characters, another asks GDI which of them a font lacks, and the text box font is the first face
 * tried that lacks none, or the windows' own face when no candidate passes.
 */
#include "TextBoxFont.h"

#include "ByteCharacters.h"
#include "WindowFacts.h"

namespace sonafex {
namespace {

std::wstring byteCharacters() {
  std::wstring characters;
  for (int byte = 0; byte < 256; ++byte) {
    const wchar_t character = static_cast<wchar_t>(characterForByte(static_cast<unsigned char>(byte)));
    // Bytes that share a character add it once, so the result can be shorter than 256.
    if (characters.find(character) == std::wstring::npos) characters += character;
  }
  return characters;
}

bool hasEveryByteCharacter(HFONT font) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  const bool complete = missingByteCharacters(dc).empty();
  SelectObject(dc, old);
  DeleteDC(dc);
  return complete;
}

}  // namespace

HFONT createFont(std::wstring_view face, int pixels) {
  const std::wstring name(face);
  // A negative height asks for the character height; a positive one would count the internal
  // leading too.
  return CreateFontW(-pixels, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH | FF_SWISS, name.c_str());
}

std::wstring missingByteCharacters(HDC dc) {
  const std::wstring characters = byteCharacters();
  // Glyph indices are 16 bits wide, as wchar_t is on Windows, so a wide string can serve as the
  // buffer.
  std::wstring glyphs(characters.size(), L'\0');
  // A font that cannot answer (GDI_ERROR, as a raster font may) lacks them all.
  if (GetGlyphIndicesW(dc, characters.c_str(), static_cast<int>(characters.size()),
                       reinterpret_cast<WORD*>(glyphs.data()), GGI_MARK_NONEXISTING_GLYPHS) == GDI_ERROR)
    return characters;
  std::wstring missing;
  for (std::size_t i = 0; i < characters.size(); ++i)
    if (static_cast<WORD>(glyphs[i]) == 0xFFFF) missing += characters[i];
  return missing;
}

HFONT createTextBoxFont(int pixels) {
  const std::wstring windowsFace(facts::kFontFace.begin(), facts::kFontFace.end());
  HFONT font = createFont(windowsFace, pixels);
  if (font == nullptr || hasEveryByteCharacter(font)) return font;
  for (const std::wstring_view face : kTextBoxFaces) {
    HFONT other = createFont(face, pixels);
    if (other != nullptr && hasEveryByteCharacter(other)) {
      DeleteObject(font);
      return other;
    }
    if (other != nullptr) DeleteObject(other);
  }
  return font;
}

}  // namespace sonafex
