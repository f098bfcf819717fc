#include "TitleRule.h"

namespace sonafex {

std::u16string applicationTitle(std::u16string_view executablePath, const LowerCase& lowerCase) {
  // Backslashes too, so a Windows path reads the same on every platform.
  std::u16string_view name = executablePath;
  if (const auto slash = name.find_last_of(u"/\\"); slash != std::u16string_view::npos) name.remove_prefix(slash + 1);
  name = name.substr(0, name.find(u'.'));
  if (name.empty()) return {};
  return std::u16string(name.substr(0, 1)) + lowerCase(name.substr(1));
}

}  // namespace sonafex
