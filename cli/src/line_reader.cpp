/*
 * Splits a byte stream into lines of limited length. LineReader refills its buffer from the source
 * once pos_ reaches end_, and carries the unread bytes and the state of a cut line from one call
 * to the next. FileLines supplies fread as that source and ends the lines when a read fails.
 */
#include "line_reader.h"

#include <cerrno>
#include <cstring>
#include <utility>

namespace hailstone::cli {

LineReader::LineReader(Source source, size_t maxLineBytes, size_t bufferBytes)
    : source_(std::move(source)),
      maxLineBytes_(maxLineBytes),
      buffer_(bufferBytes ? bufferBytes : 1) {}

bool LineReader::Next(std::string& line, bool& tooLong) {
  line.clear();
  tooLong = false;
  bool any = false;
  for (;;) {
    if (pos_ == end_) {
      const size_t got = source_(buffer_.data(), buffer_.size());
      if (got == 0) return any && !skipping_;
      pos_ = 0;
      end_ = got < buffer_.size() ? got : buffer_.size();
    }
    const char* start = buffer_.data() + pos_;
    const void* nl = std::memchr(start, '\n', end_ - pos_);
    const size_t take =
        nl ? static_cast<size_t>(static_cast<const char*>(nl) - start) : end_ - pos_;
    if (skipping_) {
      // The rest of a line already given cut: read past, kept nowhere.
      pos_ += take;
      if (nl) {
        ++pos_;
        skipping_ = false;
      }
      continue;
    }
    any = true;
    // A line of exactly the limit still fits: with a limit of 4, "abcd" comes back whole and
    // "abcde" as "abcd". line never outgrows the limit, so the subtraction cannot wrap.
    if (take > maxLineBytes_ - line.size()) {
      // Given at once, so that a caller can stop without reading the rest
      // of a line that may never end.
      const size_t room = maxLineBytes_ - line.size();
      line.append(start, room);
      pos_ += room;
      tooLong = true;
      skipping_ = true;
      return true;
    }
    line.append(start, take);
    pos_ += take;
    if (nl) {
      ++pos_;
      return true;
    }
  }
}

FileLines::FileLines(std::FILE* file, size_t maxLineBytes)
    : file_(file),
      reader_(
          [this](char* buffer, size_t size) {
            const size_t got = std::fread(buffer, 1, size, file_);
            if (got == 0 && std::ferror(file_) != 0 && error_ == 0) error_ = errno ? errno : EIO;
            return got;
          },
          maxLineBytes) {}

bool FileLines::Next(std::string& line, bool& tooLong) {
  // To reader_ a failed read looks like the end of input, so it would return the piece read so far
  // as a last line; the error test withholds it.
  return reader_.Next(line, tooLong) && error_ == 0;
}

}  // namespace hailstone::cli
