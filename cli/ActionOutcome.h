// How an action of sonafex-list that writes files ends: a usage error with
// the usage after it (exit status 2); a refusal or failure as one line on
// standard error, in the words the windows show (exit status 1).
#pragma once

#include <cstdio>

#include "ContainerFormat.h"
#include "Failures.h"
#include "SafeSave.h"
#include "UsageError.h"

namespace sonafex {

inline int usageFailure(const UsageError& error, const char* usage) {
  std::fprintf(stderr, "sonafex-list: %s\n%s", error.what(), usage);
  return 2;
}

/// Runs write() and returns the exit status: 0 when it returns, 1 with its
/// message printed when it refuses or fails.
template <typename Write>
int writeOutcome(Write&& write) {
  try {
    write();
  } catch (const SaveError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  } catch (const Failure& failure) {
    std::fprintf(stderr, "%s\n", errorBoxText(failure.what()).c_str());
    return 1;
  } catch (const ContainerError& failure) {
    std::fprintf(stderr, "%s\n", failure.what());
    return 1;
  }
  return 0;
}

}  // namespace sonafex
