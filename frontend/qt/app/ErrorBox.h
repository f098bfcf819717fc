#pragma once

#include <string>

namespace sonafex {

/// Shows a failure's message in a modal box with the error icon and one OK
/// button, captioned with the application's title.
void ErrorBox(const std::string& message);

}  // namespace sonafex
