/*
 * Measures candidate texts in pixels, in the font selected into the context, and leaves the choice
 * of what to cut to elidedLibraryText.
 */
#include "ElidedText.h"

#include "TypedText.h"
#include "WideText.h"

namespace sonafex {

std::wstring elidedLibrary(HDC context, std::string_view path, std::string_view suffix, int width) {
  return wideFromUtf8(collection::elidedLibraryText(path, suffix, width, [context](std::string_view text) {
    const std::wstring wide = wideFromUtf8(text);
    SIZE size{};
    GetTextExtentPoint32W(context, wide.c_str(), static_cast<int>(wide.size()), &size);
    return static_cast<int>(size.cx);
  }));
}

}  // namespace sonafex
