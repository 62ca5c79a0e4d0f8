// Threads started once and kept for every search of the process.
#pragma once

#include <functional>

namespace hailstone::detail {

// Runs helper() on `helpers` threads of the pool, beside whatever the
// calling thread does in caller(), and returns when caller() has returned
// and every helper that started has returned too. A helper slot that no
// thread has taken by the time caller() returns is dropped, so the work
// must be such that caller() alone can finish it (pieces taken from a
// shared counter are). The pool grows so that each slot has a thread
// waiting for it, and never shrinks.
void RunWithHelpers(unsigned helpers, const std::function<void()>& helper,
                    const std::function<void()>& caller);

}  // namespace hailstone::detail
