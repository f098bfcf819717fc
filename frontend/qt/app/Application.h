// Start-up and end of the program, shared by main() and the window tests.
#pragma once

class QApplication;

namespace sonafex {

/// Sets the title, version and font, and makes the error box the display of
/// every failure a window's handler raises.
void setUpApplication(QApplication& application);

/// Creates the four windows; the start window is shown at once, the others
/// stay hidden until the run reaches them.
void createForms();

/// Deletes the four windows.
void destroyForms();

}  // namespace sonafex
