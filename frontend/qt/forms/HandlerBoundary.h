// The one place where a window's handler is invoked and its failure caught.
// Qt must not see an exception cross its signal and slot machinery, so every
// handler of the four windows runs through runHandler, which passes a failure
// to the display the application installed (its error box) and returns to the
// event loop with the windows as the handler left them.
#pragma once

#include <QAbstractButton>
#include <QObject>
#include <functional>
#include <string>

namespace sonafex {

using FailureDisplay = std::function<void(const std::string& message)>;

/// The application's display of a failure; until one is set, failures go to qWarning.
void setFailureDisplay(FailureDisplay display);

/// Runs handler; a failure it raises is shown by the failure display.
void runHandler(const std::function<void()>& handler);

/// Makes a click on button run window's handler through runHandler.
template <typename Window>
void connectClick(QAbstractButton* button, Window* window, void (Window::*handler)()) {
  QObject::connect(button, &QAbstractButton::clicked, window,
                   [window, handler] { runHandler([window, handler] { (window->*handler)(); }); });
}

}  // namespace sonafex
