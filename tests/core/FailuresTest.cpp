/*
 * Compares whole strings, so any change to the wording of a failure or to what errorBoxText makes
 * of a message shows; each check builds its value from literals, opens no file and shares no state
 * with the others.
 */
#include <gtest/gtest.h>

#include "Failures.h"

namespace sonafex {
namespace {

// Codes 28 and 21 stand for those with no words of their own, which fall back to the bare number.
TEST(FailureMessages, InOutErrorWordsFollowTheCodeTable) {
  const struct {
    int code;
    const char* message;
  } cases[] = {
      {2, "File not found"},
      {3, "Invalid filename"},
      {4, "Too many open files"},
      {5, "File access denied"},
      {100, "Read beyond end of file"},
      {101, "Disk full"},
      {106, "Invalid numeric input"},
      {28, "I/O error 28"},
      {21, "I/O error 21"},
  };
  for (const auto& c : cases) {
    EInOutError failure(c.code);
    EXPECT_STREQ(failure.what(), c.message) << "code " << c.code;
    EXPECT_EQ(failure.code(), c.code);
  }
}

TEST(FailureMessages, OpenErrorQuotesThePathAndTrimsTheOsText) {
  EXPECT_STREQ(EFOpenError("/music/a.lib", "No such file or directory").what(),
               "Cannot open file \"/music/a.lib\". No such file or directory");
  // The OS text ends in a mix of stops, a space and a line break, and all of it has to go.
  EXPECT_STREQ(EFOpenError("/x", "Access denied. \r\n.").what(), "Cannot open file \"/x\". Access denied");
  EXPECT_STREQ(EStringListError(3).what(), "List index out of bounds (3)");
  EXPECT_STREQ(EOutOfResources().what(), "Unable to insert a line");
}

TEST(FailureMessages, ErrorBoxAppendsAFullStopOnlyAfterBytesThatSortAfterIt) {
  // The stop is byte 0x2E: ')' (0x29) and '-' (0x2D) sort before it and gain none, while '/'
  // (0x2F) gains one. 0xE9 sorts after it only if bytes compare as unsigned.
  const struct {
    const char* message;
    const char* shown;
  } cases[] = {
      {"File not found", "File not found."},
      {"List index out of bounds (3)", "List index out of bounds (3)"},
      {"", ""},
      {"ends in a stop.", "ends in a stop."},
      {"ends in a dash -", "ends in a dash -"},
      {"ends in a slash /", "ends in a slash /."},
      {"ends in a high byte \xE9", "ends in a high byte \xE9."},
  };
  for (const auto& c : cases) EXPECT_EQ(errorBoxText(c.message), c.shown) << c.message;
}

}  // namespace
}  // namespace sonafex
