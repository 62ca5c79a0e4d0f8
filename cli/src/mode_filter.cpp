// The judge filter: a line "i j" of standard input gives "i j max".
#include <cerrno>
#include <cstring>
#include <string>

#include "answer_batch.h"
#include "hailstone/search_command.h"
#include "judge_table.h"
#include "line_reader.h"
#include "modes.h"
#include "output.h"
#include "pair_line.h"
#include "progress_line.h"
#include "quote.h"
#include "terminal.h"

namespace hailstone::cli {
namespace {

// Answers are gathered to about this many bytes before they are written.
constexpr size_t kAnswerBytes = size_t{1} << 15;

}  // namespace

int RunFilter(const SearchOptions& base) {
  Output out;
  ProgressLine progress;
  SearchOptions options = base;
  options.progress = [&](uint64_t done, uint64_t total) { progress.Update(done, total); };
  // Someone typing pairs wants each answer at once; a pipe can wait.
  const bool interactive = IsTerminal(stdin) || IsTerminal(stdout);
  // Lengths met on one line serve the next; lines past its reach search.
  JudgeTable table(options);

  // Lines the table answers wait a little, for memory; a line for the
  // engine is answered after them, and the progress line, which only the
  // engine's search shows, is restarted before it and before the next
  // answer after it (which clears it): a line the table answers reads no
  // clock.
  AnswerBatch batch(table, interactive ? 1 : AnswerBatch::kMostLines);
  std::string answers;
  answers.reserve(kAnswerBytes + AnswerBatch::kMostLines * 40);
  const auto send = [&]() {
    batch.Answer(answers);
    const bool sent = answers.empty() || out.Write(answers);
    answers.clear();
    return sent;
  };
  bool engineSearched = false;

  int status = kOk;
  int readError = 0;  // errno of a failed read, kept before anything else can change it
  LineReader reader(
      [&readError](char* buffer, size_t size) { return ReadInput(buffer, size, readError); },
      kMaxLineBytes);
  // The answers so far go out before a message, so that both streams sent
  // to one place keep the order of the lines they are about.
  const auto report = [&](const std::string& message) {
    if (!send() || !out.Flush()) return false;
    Complain(message);
    return true;
  };
  std::string line;
  bool tooLong = false;
  for (uint64_t number = 1; reader.Next(line, tooLong); ++number) {
    if (readError != 0) break;  // a line cut short by a failed read is no pair to answer
    if (tooLong) {
      if (!report("line " + std::to_string(number) + ": longer than " +
                  std::to_string(kMaxLineBytes) + " bytes: " + Quote(line))) {
        return kFailed;
      }
      status = kFailed;
      continue;
    }
    const PairLine pair = ParsePairLine(line);
    if (pair.kind == LineKind::kBlank) continue;
    if (pair.kind == LineKind::kMalformed) {
      if (!report("line " + std::to_string(number) + ": " + MalformedLineReason(pair.text))) {
        return kFailed;
      }
      status = kFailed;
      continue;
    }
    if (table.WithinBound(pair.i, pair.j)) {
      if (engineSearched) {
        progress.Restart();
        engineSearched = false;
      }
      batch.Add(pair.i, pair.j, answers);
    } else {
      batch.Answer(answers);
      progress.Restart();
      AppendAnswer(answers, pair.i, pair.j, table.Search(pair.i, pair.j).largest);
      engineSearched = true;
    }
    if (interactive) {
      if (!send() || !out.Flush()) return kFailed;
    } else if (answers.size() >= kAnswerBytes && !send()) {
      return kFailed;
    }
  }
  if (!send()) return kFailed;
  if (readError != 0) {
    if (!report(std::string("cannot read input: ") + std::strerror(readError))) return kFailed;
    status = kFailed;
  }
  if (!out.Flush()) return kFailed;
  return status;
}

}  // namespace hailstone::cli
