// What hailstone-cli says: answers on standard output, one-line messages on
// standard error, and the exit status that goes with them.
#pragma once

#include <string>
#include <string_view>

namespace hailstone::cli {

inline constexpr const char* kName = "hailstone-cli";

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

// "hailstone-cli: message" and a line break on standard error.
void Complain(const std::string& message);

// Writes to standard output; false once output has failed. A closed pipe
// ends the program quietly, any other failure is reported once.
class Output {
 public:
  bool Write(std::string_view text);
  bool Flush();

 private:
  bool Fail();
  bool failed_ = false;
};

// Writes text through a checked Output and flushes it: kOk, or kFailed if
// it could not be written (a full disk is reported, a closed pipe is not).
int Show(std::string_view text);

}  // namespace hailstone::cli
