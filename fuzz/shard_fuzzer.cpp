// Fuzz target for shard lines, which come from other machines: reading one
// never fails badly, a line that is read is exactly the line its result
// gives back and checks as its own part only, and merging any set of lines
// either refuses with a message or answers, the same answer with every
// line given twice. Each line is also tried with a freshly computed check,
// so the fuzzer reaches past the check into the fields.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "hailstone/shard.h"
#include "line_check.h"

namespace {

using hailstone::shard::ShardResult;
using hailstone::shard::WithCheck;

void Fail(const char* what, std::string_view line) {
  std::fprintf(stderr, "shard: %s: %.*s\n", what, static_cast<int>(line.size()), line.data());
  std::abort();
}

void Read(std::string_view line) {
  ShardResult result;
  std::string error;
  if (!hailstone::shard::ParseShard(line, result, error)) {
    if (error.empty() || error.find('\n') != std::string::npos) Fail("no one-line error", line);
    return;
  }
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  if (hailstone::shard::FormatShard(result) != line) Fail("read back differently", line);
  // As its own part it fails, if at all, on a claim; as any other, always.
  if (!hailstone::shard::CheckShardLine(line, result.kind, result.whole, result.part, result.count,
                                        error) &&
      !error.starts_with("N=")) {
    Fail("refused as its own part", line);
  }
  if (result.count > 1 &&
      hailstone::shard::CheckShardLine(line, result.kind, result.whole,
                                       (result.part + 1) % result.count, result.count, error)) {
    Fail("taken for another part", line);
  }
  // A check's line is its own step limit's, and no other's.
  hailstone::shard::WantedPart wanted{result.part, result.count, result.kind, result.whole,
                                      result.stepLimit + 1};
  ShardResult again;
  if (result.kind == hailstone::shard::Kind::kVerify &&
      hailstone::shard::CheckShardLine(line, wanted, again, error)) {
    Fail("taken for another step limit", line);
  }
}

void CheckOutcome(const hailstone::shard::MergeOutcome& merged, std::string_view input) {
  if (merged.ok != merged.error.empty()) Fail("merge gave neither an answer nor a reason", input);
  if (merged.ok && merged.output.empty()) Fail("merge answered nothing", input);
  if (!merged.ok && !merged.output.empty()) Fail("merge refused but answered", input);
  if (merged.error.starts_with('\n') || merged.error.ends_with('\n') ||
      merged.error.find("\n\n") != std::string::npos) {
    Fail("merge gave an empty message line", input);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<hailstone::shard::SourceLine> lines;
  size_t start = 0;
  while (start <= input.size() && lines.size() < 64) {
    const size_t end = std::min(input.find('\n', start), input.size());
    const std::string_view line = input.substr(start, end - start);
    const size_t check = line.rfind(" check ");
    const std::string rechecked = WithCheck(line.substr(0, check));
    Read(line);
    Read(rechecked);
    lines.push_back({"a:" + std::to_string(lines.size() + 1), std::string(line)});
    lines.push_back({"b:" + std::to_string(lines.size() + 1), rechecked});
    start = end + 1;
  }
  const hailstone::shard::MergeOutcome merged = hailstone::shard::Merge(lines);
  CheckOutcome(merged, input);
  // A second copy of every part agrees with the first.
  const size_t once = lines.size();
  for (size_t k = 0; k < once; ++k) lines.push_back({"c:" + std::to_string(k + 1), lines[k].text});
  const hailstone::shard::MergeOutcome twice = hailstone::shard::Merge(lines);
  CheckOutcome(twice, input);
  if (twice.ok != merged.ok || twice.output != merged.output) {
    Fail("a second copy of every line changed the merge", input);
  }
  return 0;
}
