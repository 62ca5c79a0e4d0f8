// --merge [FILE...]: shard lines joined into the answer of the whole search.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "hailstone/shard.h"
#include "line_reader.h"
#include "modes.h"
#include "open_file.h"
#include "output.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

// Reads every line of one merge input into lines; false, with the reason
// told, if the input cannot be read whole.
bool ReadShardLines(std::FILE* file, const std::string& name,
                    std::vector<shard::SourceLine>& lines) {
  int readError = 0;
  LineReader reader(
      [&](char* buffer, size_t size) {
        const size_t got = std::fread(buffer, 1, size, file);
        if (got == 0 && std::ferror(file) != 0 && readError == 0) readError = errno;
        return got;
      },
      kMaxLineBytes);
  std::string line;
  bool tooLong = false;
  for (uint64_t number = 1; reader.Next(line, tooLong); ++number) {
    if (readError != 0) break;
    const std::string where = name + ':' + std::to_string(number);
    if (tooLong) {
      Complain(where + ": longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return false;
    }
    lines.push_back({where, line});
  }
  if (std::ferror(file) != 0) {
    Complain("cannot read " + name + ": " + std::strerror(readError));
    return false;
  }
  return true;
}

}  // namespace

int RunMerge(const Invocation& call) {
  if (call.check) return kOk;  // the files are input, read only by the merge itself
  std::vector<shard::SourceLine> lines;
  if (call.operands.empty()) {
    if (!ReadShardLines(stdin, "stdin", lines)) return kUsage;
  }
  for (std::string_view path : call.operands) {
    if (path == "-") {
      if (!ReadShardLines(stdin, "stdin", lines)) return kUsage;
      continue;
    }
    const std::string name = QuoteName(path);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
    if (!file) {
      Complain("cannot open " + name + ": " + std::strerror(errno));
      return kUsage;
    }
    if (!ReadShardLines(file.get(), name, lines)) return kUsage;
  }
  const shard::MergeOutcome merged = shard::Merge(lines);
  if (!merged.ok) {
    // One problem a line, each with the program's name, as every message has.
    for (size_t start = 0, end = 0; end != std::string::npos; start = end + 1) {
      end = merged.error.find('\n', start);
      Complain(merged.error.substr(start, end - start));
    }
    // Sound lines that leave N for a person: no answer, but no bad input.
    return merged.undecided ? kFailed : kUsage;
  }
  Output out;
  return out.Write(merged.output) && out.Flush() ? kOk : kFailed;
}

}  // namespace hailstone::cli
