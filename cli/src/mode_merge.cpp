// --merge [FILE...]: shard lines joined into the answer of the whole search.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "hailstone/shard.h"
#include "line_reader.h"
#include "modes.h"
#include "open_file.h"
#include "output.h"
#include "quote.h"

namespace hailstone::cli {
namespace {

// Gives each line of one merge input to the merge; false, with the reason
// told, at the first line the merge cannot take (nothing after it is read)
// or if the input cannot be read.
bool AddShardLines(std::FILE* file, const std::string& name, shard::Merger& merger) {
  return ForEachShardLine(file, name, [&](std::string where, std::string line) {
    if (merger.Add({std::move(where), std::move(line)})) return true;
    Complain(merger.Finish().error);
    return false;
  });
}

}  // namespace

bool ForEachShardLine(std::FILE* file, const std::string& name,
                      const std::function<bool(std::string where, std::string line)>& take) {
  FileLines lines(file);
  std::string line;
  bool tooLong = false;
  for (uint64_t number = 1; lines.Next(line, tooLong); ++number) {
    std::string where = name + ':' + std::to_string(number);
    if (tooLong) {
      Complain(where + ": longer than " + std::to_string(kMaxLineBytes) + " bytes");
      return false;
    }
    if (!take(std::move(where), std::move(line))) return false;
  }
  if (lines.Error() != 0) {
    Complain("cannot read " + name + ": " + std::strerror(lines.Error()));
    return false;
  }
  return true;
}

int RunMerge(const Invocation& call) {
  if (call.check) return kOk;  // the files are input, read only by the merge itself
  shard::Merger merger;
  if (call.operands.empty()) {
    if (!AddShardLines(stdin, "stdin", merger)) return kUsage;
  }
  for (std::string_view path : call.operands) {
    if (path == "-") {
      if (!AddShardLines(stdin, "stdin", merger)) return kUsage;
      continue;
    }
    const std::string name = QuoteName(path);
    const std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(OpenForReading(path), &std::fclose);
    if (!file) {
      Complain("cannot open " + name + ": " + OpenFailure(path, errno));
      return kUsage;
    }
    if (!AddShardLines(file.get(), name, merger)) return kUsage;
  }
  const shard::MergeOutcome merged = merger.Finish();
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
