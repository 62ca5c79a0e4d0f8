/*
 * Sends answers to standard output and messages to standard error, latching the first output
 * failure so that later writes and flushes return false at once.
 */
#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "terminal.h"

namespace hailstone::cli {

void Complain(const std::string& message) {
  std::fprintf(stderr, "%s: %s\n", kName, message.c_str());
}

bool Output::Write(std::string_view text) {
  if (failed_) return false;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) return Fail();
  return true;
}

bool Output::Flush() {
  if (failed_) return false;
  if (std::fflush(stdout) != 0) return Fail();
  return true;
}

// Must run straight after the failed call, while errno still holds its reason.
bool Output::Fail() {
  failed_ = true;
  if (!IsClosedPipe(errno)) Complain(std::string("cannot write output: ") + std::strerror(errno));
  return false;
}

int Show(std::string_view text) {
  Output out;
  return out.Write(text) && out.Flush() ? kOk : kFailed;
}

}  // namespace hailstone::cli
