// Start-up, event loop and end of the program.
#pragma once

#include <string>

namespace sonafex {

/// The executable's name by the title rule: the error box's caption.
const std::wstring& applicationTitle();

/// Creates the four windows; the start window is shown at once, the others
/// stay hidden until the run reaches them.
void createForms();

/// Runs the event loop until the start window is closed; returns the exit code.
int runEventLoop();

/// Destroys the four windows.
void destroyForms();

}  // namespace sonafex
