#pragma once

#include <string>

namespace sonafex {

/// Shows a failure's message in the system's message box with the stop icon
/// and one OK button, captioned with the application's title. The program's
/// other windows take no input until it is closed.
void ErrorBox(const std::string& message);

}  // namespace sonafex
