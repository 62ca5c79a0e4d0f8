// Two 32-bit bounds: the result line the window shows. Without bounds, the
// judge filter.
#include "hailstone/bound.h"
#include "hailstone/search_command.h"
#include "modes.h"
#include "output.h"
#include "pair_line.h"
#include "progress_line.h"
#include "terminal.h"

namespace hailstone::cli {
namespace {

#ifdef _WIN32
constexpr const char* kEndOfTyping = "Ctrl+Z and Enter";
#else
constexpr const char* kEndOfTyping = "Ctrl+D";
#endif
const std::string kTypingHint = std::string("reading pairs \"LOW HIGH\", one a line, until ") +
                                kEndOfTyping + "; for one range: hailstone-cli LOW HIGH";

}  // namespace

int RunSearch(const Invocation& call) {
  SearchOptions options;
  options.threads = call.threads;
  if (call.operands.empty()) {
    if (call.check) return kOk;
    // Run bare at a terminal, the program would otherwise wait in silence.
    if (IsTerminal(stdin)) Complain(kTypingHint);
    return RunFilter(options);
  }

  const std::string& lowText = call.operands[0];
  const std::string& highText = call.operands[1];
  for (std::string_view text : {lowText, highText}) {
    int32_t ignored = 0;
    if (!TryParseBound(text, ignored)) {
      Complain(BoundRefusal(text));
      return kUsage;
    }
  }
  if (call.check) return kOk;
  ProgressLine progress;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  const std::string line = SearchCommand(lowText, highText, options);
  progress.Restart();  // clears the progress line before the answer

  Output out;
  if (!out.Write(line) || !out.Write("\n") || !out.Flush()) return kFailed;
  return kOk;
}

}  // namespace hailstone::cli
