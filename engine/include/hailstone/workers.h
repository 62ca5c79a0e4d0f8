// The few thread operations the range search needs, on std::thread where
// the standard library has it and on the Win32 API where it does not (the
// win32 thread model of mingw ships no std::thread).
#pragma once

#include <functional>

namespace hailstone::detail {

unsigned HardwareThreads();

// Runs body(0) on the calling thread and body(1) .. body(count - 1) on
// threads of their own, and returns when all of them have.
void RunOnThreads(unsigned count, const std::function<void(unsigned)>& body);

}  // namespace hailstone::detail
