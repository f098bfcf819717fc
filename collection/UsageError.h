// A request that makes no sense whatever the files hold: a patch number 0, a
// slot outside 1 to 8, a name that cannot be written. Front-ends show what()
// as it is (sonafex-list then exits with status 2).
#pragma once

#include <stdexcept>
#include <string>

namespace sonafex {

class UsageError : public std::runtime_error {
 public:
  explicit UsageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace sonafex
