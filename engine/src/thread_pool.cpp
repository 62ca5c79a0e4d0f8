#include "thread_pool.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace hailstone::detail {
namespace {

struct Job {
  const std::function<void()>* helper;
  unsigned open;     // slots no thread has taken yet
  unsigned running;  // threads that took a slot and have not returned
};

class Pool {
 public:
  void Run(unsigned helpers, const std::function<void()>& helper,
           const std::function<void()>& caller) {
    Job job{&helper, helpers, 0};
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(&job);
      open_ += helpers;
      Grow();
    }
    wake_.notify_all();
    std::exception_ptr failure;
    try {
      caller();
    } catch (...) {
      failure = std::current_exception();
    }
    {
      // The job lives on this stack: no thread may take a slot from now
      // on, and those that did must be out before it goes.
      std::unique_lock lock(mutex_);
      if (job.open > 0) {
        open_ -= job.open;
        job.open = 0;
        std::erase(queue_, &job);
      }
      finished_.wait(lock, [&] { return job.running == 0; });
    }
    if (failure) std::rethrow_exception(failure);
  }

 private:
  // One waiting thread for every open slot. A thread that cannot be started
  // leaves its slot to the caller, who finishes the work anyway.
  void Grow() {
    while (idle_ < open_) {
      try {
        std::thread(&Pool::Serve, this).detach();
      } catch (const std::system_error&) {
        return;
      }
      ++idle_;
    }
  }

  void Serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [&] { return !queue_.empty(); });
      Job& job = *queue_.front();
      if (--job.open == 0) queue_.pop_front();
      --open_;
      --idle_;
      ++job.running;
      lock.unlock();
      (*job.helper)();
      lock.lock();
      ++idle_;
      // Notified under the lock: the caller cannot see running == 0 and
      // drop the job before this thread is done with it.
      if (--job.running == 0) finished_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  std::deque<Job*> queue_;  // jobs with open slots, oldest first
  unsigned open_ = 0;       // open slots over all of them
  unsigned idle_ = 0;       // threads waiting for a slot
};

// Never destroyed: its threads wait on it until the process ends, and a
// destructor run at exit could pull it away from a search still running on
// some other thread. No fork handler either: a forked child finds no
// threads, takes no slot, and searches on its calling thread alone.
Pool& ThePool() {
  static Pool* const pool = new Pool;
  return *pool;
}

}  // namespace

void RunWithHelpers(unsigned helpers, const std::function<void()>& helper,
                    const std::function<void()>& caller) {
  if (helpers == 0) {
    caller();
    return;
  }
  ThePool().Run(helpers, helper, caller);
}

}  // namespace hailstone::detail
