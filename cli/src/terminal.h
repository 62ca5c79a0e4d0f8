// What the command line needs from the platform it runs on: its arguments,
// its standard streams, and whether a person is watching them.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace hailstone::cli {

// Called first: bytes pass the standard streams unchanged, so output ends
// its lines in "\n" alone everywhere, and a write to a pipe nobody reads any
// more fails instead of ending the program. On Windows a console's input
// stays in text mode, where Ctrl+Z ends it as people there expect.
void PrepareStandardStreams();

// True for a terminal or console only: never for a file, a pipe or a device
// such as Windows' NUL.
bool IsTerminal(std::FILE* stream);

// Whether a write that failed with this errno did so because the reading end
// of the pipe has gone, which is how a pipeline usually ends.
bool IsClosedPipe(int error);

// Reads standard input as it comes, one read of at most size bytes, so that
// a line typed at a terminal is answered before the next one is typed (fread
// would wait for a whole buffer). 0 at the end of input, or on an error,
// whose errno goes into error.
size_t ReadInput(char* buffer, size_t size, int& error);

// Erases the line that the cursor stands at the end of, width characters
// long, and leaves the cursor at its start.
void EraseLine(std::FILE* stream, int width);
// What EraseLine writes.
std::string EraseLineText(int width);

// Text that a Ctrl+C writes to standard error before it ends the program as
// it always has; empty for none. Safe to change while a Ctrl+C comes in.
// Where interrupts are ignored, as for a job started in the background, they
// stay ignored.
void SetInterruptNote(std::string_view text);

// The program's arguments. On Windows they are read again from the wide
// command line as UTF-8, so that no character is swapped for a look-alike
// (a full-width digit for a digit) on its way through the code page.
class Arguments {
 public:
  Arguments(int argc, char** argv);
  Arguments(const Arguments&) = delete;
  Arguments& operator=(const Arguments&) = delete;
  int Count() const { return static_cast<int>(pointers_.size()) - 1; }
  char** Values() { return pointers_.data(); }

 private:
  std::vector<std::string> store_;
  std::vector<char*> pointers_;  // into store_, ended by a null pointer
};

}  // namespace hailstone::cli
