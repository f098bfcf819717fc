#include "../StartUp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

CommandLine::CommandLine(int argc, char** argv) : arguments_(argv, argv + argc) {
  for (std::string& argument : arguments_) pointers_.push_back(argument.data());
  pointers_.push_back(nullptr);
}

bool prepareStandardStreams() {
  // A standard stream the caller closed is the descriptor the next open()
  // returns, so the display lines would land in the export file. /dev/null
  // opened for reading holds its place: writes to it fail, and are reported.
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (::open("/dev/null", O_RDONLY) != fd) return false;
  }
  // A reader that goes away (sonafex-list ... | head) must not end the run
  // halfway through the export file; the failed writes are reported instead.
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}
