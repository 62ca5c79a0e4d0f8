// Lines of the judge filter's input, read without trusting their length.
#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace hailstone::cli {

// The longest line the program keeps: a line of two bounds or a shard line
// is short, anything longer is read past, not kept.
inline constexpr size_t kMaxLineBytes = size_t{1} << 20;

class LineReader {
 public:
  // Fills up to size bytes of buffer and returns how many; 0 at the end of
  // input or on a read error (the caller asks the source which).
  using Source = std::function<size_t(char* buffer, size_t size)>;

  LineReader(Source source, size_t maxLineBytes, size_t bufferBytes = size_t{1} << 16);

  // The next line, without its '\n'; false at the end of input. A last line
  // without '\n' still counts. A line longer than maxLineBytes comes back cut
  // to that many bytes with tooLong set as soon as it passes the limit, and
  // the next call first reads past the rest of it without keeping it, so no
  // input can make the reader hold more than the limit.
  bool Next(std::string& line, bool& tooLong);

 private:
  Source source_;
  size_t maxLineBytes_;
  std::vector<char> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool skipping_ = false;  // within a line given cut
};

// The lines of an open file, read through a LineReader; a read that fails
// ends them, and Error() says why.
class FileLines {
 public:
  explicit FileLines(std::FILE* file, size_t maxLineBytes = kMaxLineBytes);

  bool Next(std::string& line, bool& tooLong);
  // errno of the failed read, or 0 while none failed.
  int Error() const { return error_; }

 private:
  std::FILE* file_;
  int error_ = 0;
  LineReader reader_;
};

}  // namespace hailstone::cli
