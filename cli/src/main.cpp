// hailstone-cli: the result line for two bounds, or a filter over lines of
// "i j" pairs in the classic judge format; past 32 bits, cycle lengths of
// any N, wide and records searches, and their shards. This file only
// dispatches: each mode has a file of its own.
#include <exception>
#include <string>

#include "command_line.h"
#include "modes.h"
#include "output.h"
#include "progress_line.h"
#include "terminal.h"

namespace {

using namespace hailstone::cli;

int Run(int argc, char** argv) {
  const Invocation call = ParseCommandLine(argc, argv);
  if (!call.error.empty()) {
    Complain(call.error);
    return kUsage;
  }
  if (call.help) return call.check ? kOk : Show(HelpText());
  if (call.version)
    return call.check ? kOk : Show(std::string(kName) + " " + HAILSTONE_VERSION + "\n");
  SetStopAdvice(StopAdvice(call));
  return call.mode->run(call);
}

}  // namespace

int main(int argc, char** argv) {
  PrepareStandardStreams();
  try {
    Arguments args(argc, argv);
    return Run(args.Count(), args.Values());
  } catch (const std::exception& e) {
    Complain(std::string("internal error: ") + e.what());
  } catch (...) {
    Complain("internal error");
  }
  return kFailed;
}
