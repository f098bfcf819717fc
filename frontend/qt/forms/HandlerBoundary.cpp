#include "HandlerBoundary.h"

#include <QtGlobal>
#include <exception>
#include <utility>

namespace sonafex {
namespace {

FailureDisplay& failureDisplay() {
  static FailureDisplay display;
  return display;
}

}  // namespace

void setFailureDisplay(FailureDisplay display) {
  failureDisplay() = std::move(display);
}

void runHandler(const std::function<void()>& handler) {
  std::string message;
  try {
    handler();
    return;
  } catch (const std::exception& failure) {
    // Besides the core's failures this takes std::bad_alloc and its kin: the
    // user sees them the same way and the event loop goes on.
    message = failure.what();
  }
  if (failureDisplay()) {
    failureDisplay()(message);
  } else {
    qWarning("%s", message.c_str());
  }
}

}  // namespace sonafex
