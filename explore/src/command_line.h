// hailstone-explore's arguments: --save FILE --size WxH VIEW ARGS..., or
// a window, maybe opened on VIEW ARGS.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "request.h"

namespace hailstone::explore {

struct CommandLine {
  bool help = false;
  bool version = false;
  std::string save;  // empty: open the window
  int width = 1200;
  int height = 800;
  std::optional<Request> request;  // none: the window opens on its first view
};

// Throws InputError for anything it cannot take.
CommandLine ParseCommandLine(std::span<const std::string> args);

std::string Usage();

}  // namespace hailstone::explore
