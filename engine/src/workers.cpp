/*
 * Runs body(0) on the calling thread and body(1) to body(count - 1) on a thread each, and returns
 * when all have finished. An index whose thread cannot be started runs on the caller instead, so
 * none is skipped. Win32 threads or std::jthread do the work, depending on the platform.
 */
#include "hailstone/workers.h"

#include <vector>

#if defined(_WIN32) && !defined(_GLIBCXX_HAS_GTHREADS)
#define HAILSTONE_WIN32_THREADS 1
#include <windows.h>
#else
#include <system_error>
#include <thread>
#endif

namespace hailstone::detail {

#if defined(HAILSTONE_WIN32_THREADS)

namespace {

struct Job {
  const std::function<void(unsigned)>* body;
  unsigned index;
};

DWORD WINAPI RunJob(LPVOID parameter) {
  const Job& job = *static_cast<const Job*>(parameter);
  (*job.body)(job.index);
  return 0;
}

}  // namespace

unsigned HardwareThreads() {
  SYSTEM_INFO info;
  GetNativeSystemInfo(&info);
  return info.dwNumberOfProcessors > 0 ? static_cast<unsigned>(info.dwNumberOfProcessors) : 1u;
}

void RunOnThreads(unsigned count, const std::function<void(unsigned)>& body) {
  std::vector<Job> jobs;
  std::vector<HANDLE> handles;
  jobs.reserve(count);
  handles.reserve(count);
  for (unsigned t = 1; t < count; ++t) jobs.push_back({&body, t});
  // Each thread gets a pointer into jobs, so the vector is complete before the first one starts
  // and must not grow or move until they are joined.
  for (Job& job : jobs) {
    HANDLE handle = CreateThread(nullptr, 0, &RunJob, &job, 0, nullptr);
    // Without a thread the job still runs, here; the result is the same.
    if (handle == nullptr) {
      body(job.index);
    } else {
      handles.push_back(handle);
    }
  }
  body(0);
  for (HANDLE handle : handles) {
    WaitForSingleObject(handle, INFINITE);
    CloseHandle(handle);
  }
}

#else

unsigned HardwareThreads() {
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? count : 1u;
}

void RunOnThreads(unsigned count, const std::function<void(unsigned)>& body) {
  std::vector<std::jthread> helpers;
  // Without the test, a count of 0 would wrap to a huge reservation. body(0) runs even then.
  helpers.reserve(count > 0 ? count - 1 : 0);
  unsigned started = 1;
  try {
    // t is a copy, since started moves on while the thread runs. A failed start leaves started at
    // the index that got no thread: with count 4 and a failure at 2, the caller runs 0, 2 and 3.
    for (; started < count; ++started) helpers.emplace_back([&body, t = started] { body(t); });
  } catch (const std::system_error&) {
    // Out of threads: the jobs that got none run here, after the first.
  }
  body(0);
  for (unsigned t = started; t < count; ++t) body(t);
}

#endif

}  // namespace hailstone::detail
