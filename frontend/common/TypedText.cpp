#include "TypedText.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace sonafex::collection {

namespace {

std::string_view trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
  return text;
}

// Letter case is folded for ASCII only: the names are the synthesizer's, and
// a byte past ASCII means whatever the charset makes of it.
bool sameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

bool allDigits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

TypedCategory typedCategory(std::string_view text, const std::vector<std::string>& names) {
  text = trimmed(text);
  if (text.empty()) return {};
  for (unsigned number = 0; number < names.size(); ++number)
    if (sameIgnoringCase(text, std::to_string(number) + " - " + names[number])) return {number, {}};
  const unsigned last = names.empty() ? 0 : static_cast<unsigned>(names.size() - 1);
  if (allDigits(text)) {
    unsigned number = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (error == std::errc() && end == text.data() + text.size() && number < names.size()) return {number, {}};
    return {std::nullopt, "There is no category " + std::string(text) + ": the numbers go from 0 to " +
                              std::to_string(last) + "."};
  }
  for (unsigned number = 0; number < names.size(); ++number)
    if (names[number].size() >= text.size() && sameIgnoringCase(names[number].substr(0, text.size()), text))
      return {number, {}};
  return {std::nullopt, "No category name begins with \"" + std::string(text) + "\"."};
}

namespace {

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// The offsets where the characters of a UTF-8 text begin, and its size last.
std::vector<std::size_t> characterStarts(std::string_view text) {
  std::vector<std::size_t> starts;
  for (std::size_t at = 0; at < text.size(); ++at)
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) starts.push_back(at);
  starts.push_back(text.size());
  return starts;
}

// The text with only `keep` of its characters, the first half and the last
// half kept and "…" between them.
std::string middleKept(std::string_view text, const std::vector<std::size_t>& starts, std::size_t keep) {
  const std::size_t count = starts.size() - 1;
  if (keep >= count) return std::string(text);
  const std::size_t head = (keep + 1) / 2;
  const std::size_t tail = keep - head;
  return std::string(text.substr(0, starts[head])) + std::string(kEllipsis) +
         std::string(text.substr(starts[count - tail]));
}

// The most characters of text (fewer than all) that fit, as made by make;
// none when not even none of them does.
std::optional<std::string> mostThatFit(std::size_t count, int width, const TextWidth& measure,
                                       const std::function<std::string(std::size_t)>& make) {
  if (measure(make(0)) > width) return std::nullopt;
  std::size_t fits = 0;
  std::size_t tooMany = count;  // the whole did not fit
  while (tooMany - fits > 1) {
    const std::size_t tried = fits + (tooMany - fits) / 2;
    if (measure(make(tried)) <= width)
      fits = tried;
    else
      tooMany = tried;
  }
  return make(fits);
}

}  // namespace

std::string elidedLibraryText(std::string_view path, std::string_view suffix, int width, const TextWidth& measure) {
  const std::string whole = std::string(path) + std::string(suffix);
  if (measure(whole) <= width) return whole;
  const std::size_t slash = path.find_last_of("/\\");
  const std::string_view folder = slash == std::string_view::npos ? std::string_view() : path.substr(0, slash + 1);
  const std::string_view file = path.substr(folder.size());
  if (!folder.empty()) {
    const auto starts = characterStarts(folder);
    if (auto text = mostThatFit(starts.size() - 1, width, measure, [&](std::size_t keep) {
          return middleKept(folder, starts, keep) + std::string(file) + std::string(suffix);
        }))
      return *text;
  }
  const std::string before = folder.empty() ? std::string() : std::string(kEllipsis);
  const auto starts = characterStarts(file);
  if (auto text = mostThatFit(starts.size() - 1, width, measure, [&](std::size_t keep) {
        return before + middleKept(file, starts, keep) + std::string(suffix);
      }))
    return *text;
  // Not even the count fits: its end goes, as anything else's would.
  const std::string last = before + std::string(kEllipsis) + std::string(suffix);
  const auto lastStarts = characterStarts(last);
  const auto text = mostThatFit(lastStarts.size() - 1, width, measure, [&](std::size_t keep) {
    return last.substr(0, lastStarts[keep]) + std::string(kEllipsis);
  });
  return text ? *text : std::string(kEllipsis);
}

}  // namespace sonafex::collection
