// What the two collection windows read from what a user types or sees, with
// no toolkit in it: a category typed into a category cell, and a library's
// text cut to the width it gets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sonafex::collection {

/// What a category editor's text picks.
struct TypedCategory {
  /// The category number the text picks; none while it picks nothing.
  std::optional<unsigned> number;
  /// Why the text picks nothing, as a whole sentence; empty for an empty text.
  std::string refusal;
};

/// Reads a category editor's text against the categories it offers, entry k
/// being "k - names[k]": an entry's whole text or a number picks that number
/// (numbers outside the list pick nothing); anything else picks the first
/// category, in number order, whose name begins with the text, in any letter
/// case. Blanks around the text do not count.
TypedCategory typedCategory(std::string_view text, const std::vector<std::string>& names);

/// The width a text takes on screen, in whatever unit the caller lays out in.
using TextWidth = std::function<int(std::string_view utf8)>;

/// A library's text cut to fit width: "FOLDER/FILE (N patches)" loses the
/// middle of its folder part first, to "…", so the file name and the count,
/// which tell libraries apart, stay whole as long as they fit; only then does
/// the file name lose its middle, and last the end of the count. path is the
/// library as the window names it, "/" or "\" between its parts; suffix is
/// what follows it (" (64 patches)", or nothing).
std::string elidedLibraryText(std::string_view path, std::string_view suffix, int width, const TextWidth& measure);

}  // namespace sonafex::collection
