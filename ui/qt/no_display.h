// The program's word when there is no display to show its window on.
#pragma once

#include <QtGlobal>

namespace hailstone::ui {

// While it lives, Qt's failure to reach a display as the application object
// is made ends the program with one line on standard error that says what is
// wrong and what to do, and status 1, instead of Qt's abort and its advice to
// reinstall. What else Qt says meanwhile is held back and passed on when the
// guard goes, or with Qt's own fatal error when that is about something else.
class NoDisplayGuard {
 public:
  // `program` is how the program was started (argv[0]), for the advice.
  explicit NoDisplayGuard(const char* program);
  ~NoDisplayGuard();
  NoDisplayGuard(const NoDisplayGuard&) = delete;
  NoDisplayGuard& operator=(const NoDisplayGuard&) = delete;
};

}  // namespace hailstone::ui
