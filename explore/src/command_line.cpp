/*
 * Turns the program's arguments into a CommandLine, and builds the help text. Options are read
 * first, from the left; the first argument that is no option starts the view, and everything from
 * there goes to ParseRequest untouched. Bad input leaves as an InputError, so a returned
 * CommandLine has passed the checks here.
 */
#include "command_line.h"

#include <charconv>

#include "compute.h"

namespace hailstone::explore {

namespace {

// WxH, each 16 to 16384 pixels.
void ParseSize(const std::string& text, CommandLine& line) {
  // The split is at the first x. In 800x600x2 the second part is 600x2, where from_chars stops
  // before the end, so the size is refused.
  const size_t x = text.find('x');
  auto number = [&](std::string_view part, int& into) {
    const char* end = part.data() + part.size();
    const auto [at, error] = std::from_chars(part.data(), end, into);
    return error == std::errc() && at == end && into >= 16 && into <= 16384;
  };
  // The npos test has to come first: npos + 1 wraps to 0, so a plain 800 would otherwise pass as
  // both width and height.
  if (x == std::string::npos || !number(std::string_view(text).substr(0, x), line.width) ||
      !number(std::string_view(text).substr(x + 1), line.height)) {
    throw InputError("--size takes WIDTHxHEIGHT, each 16 to 16384 pixels: '" + text + "'");
  }
}

}  // namespace

std::string Usage() {
  std::string text =
      "Usage: hailstone-explore [VIEW ARGS...]\n"
      "       hailstone-explore --save FILE.{png,svg,pdf} [--size WxH] VIEW ARGS...\n"
      "\n"
      "Pictures of the 3n+1 problem, in a window or, with --save, as a file\n"
      "without one (default size 1200x800). The views:\n";
  // The view list comes from Views(), so a view added there appears in the help without a change
  // here.
  for (const ViewInfo& v : Views()) {
    text += "  " + std::string(v.name) + " " + v.operands + "\n      " + v.about + "\n";
  }
  text +=
      "N is a decimal number of any size; LOW and HIGH are decimal, 1 <= LOW <=\n"
      "HIGH <= 18446744073709551615. Exit status: 0 on success, 1 when there is\n"
      "no display for the window, 2 for bad arguments or a file that cannot be\n"
      "written.\n";
  return text;
}

CommandLine ParseCommandLine(std::span<const std::string> args) {
  CommandLine line;
  size_t i = 0;
  bool sized = false;
  for (; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Help and version return at once, so arguments after them are not checked, while an error
    // before them is still thrown.
    if (arg == "-h" || arg == "--help") {
      line.help = true;
      return line;
    }
    if (arg == "--version") {
      line.version = true;
      return line;
    }
    if (arg == "--save" || arg == "--size") {
      if (i + 1 == args.size()) throw InputError(arg + " needs a value");
      // The next argument is taken as the value whatever it looks like: --save --help names a file
      // called --help. If an option is repeated, the last one counts.
      const std::string& value = args[++i];
      if (arg == "--save") {
        if (value.empty()) throw InputError("--save needs a file name");
        line.save = value;
      } else {
        ParseSize(value, line);
        sized = true;
      }
      continue;
    }
    // Skipping -- lets the view's arguments begin with a dash. An unknown option also ends the
    // loop and reaches ParseRequest as the first view argument.
    if (arg == "--") ++i;
    break;
  }
  // Tested after the loop so that --size may stand before --save.
  if (sized && line.save.empty()) throw InputError("--size goes with --save");
  if (i < args.size()) {
    line.request = ParseRequest(args.subspan(i));
  } else if (!line.save.empty()) {
    throw InputError(
        "--save needs a view to draw; the views: flight shape histogram peaks records");
  }
  return line;
}

}  // namespace hailstone::explore
