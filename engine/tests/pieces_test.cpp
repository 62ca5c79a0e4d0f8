// The piece runner: every piece runs once, on as many threads as asked,
// from several callers at once and from inside a piece, each worker with a
// slot of its own, and a failure on any thread comes back to the caller.
#include "hailstone/pieces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "hailstone/cycle.h"

namespace hailstone {
namespace {

constexpr PieceSizes kSmall = {16, 64};

TEST(Pieces, TileTheSpanExactly) {
  struct Span {
    uint64_t first, last;
    unsigned threads;
  };
  for (const Span& s : {Span{0, 0, 1}, Span{5, 5000, 3}, Span{0, 1000000, 0},
                        Span{UINT64_MAX - 100, UINT64_MAX, 4}, Span{0, UINT64_MAX, 2}}) {
    const Pieces pieces(s.first, s.last, s.threads, {16, 64, 32, 1000});
    ASSERT_GE(pieces.Count(), 1u);
    EXPECT_LE(pieces.Count(), 1000u);
    EXPECT_GE(pieces.Workers(), 1u);
    EXPECT_LE(pieces.Workers(), pieces.Count());
    EXPECT_EQ(pieces.From(0), s.first);
    EXPECT_EQ(pieces.To(pieces.Count() - 1), s.last);
    for (uint64_t i = 1; i < pieces.Count(); ++i) {
      ASSERT_EQ(pieces.From(i), pieces.To(i - 1) + 1) << i;
    }
  }
}

// Which threads ran the pieces, and that each piece ran exactly once.
struct Tally {
  std::mutex mutex;
  std::vector<int> runs;
};

void RunAndCount(const Pieces& pieces, Tally& tally) {
  tally.runs.assign(pieces.Count(), 0);
  RunPieces(pieces, [&](uint64_t index, uint64_t, uint64_t) {
    std::lock_guard lock(tally.mutex);
    ++tally.runs[index];
  });
  for (size_t i = 0; i < tally.runs.size(); ++i) EXPECT_EQ(tally.runs[i], 1) << i;
}

TEST(RunPieces, UsesAsManyThreadsAsAskedEvenBeyondTheProcessors) {
  for (unsigned threads : {1u, 3u, 2 * HardwareThreads() + 3}) {
    // One piece a worker, and each waits until all of them are running: a
    // runner with fewer threads than asked leaves them waiting.
    const Pieces pieces(0, threads - 1, threads, {1, 1});
    ASSERT_EQ(pieces.Workers(), threads);
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::thread::id> running;
    RunPieces(pieces, [&](uint64_t, uint64_t, uint64_t) {
      std::unique_lock lock(mutex);
      running.insert(std::this_thread::get_id());
      arrived.notify_all();
      arrived.wait_for(lock, std::chrono::seconds(60), [&] { return running.size() >= threads; });
    });
    EXPECT_EQ(running.size(), threads);
    if (threads == 1) {
      EXPECT_EQ(*running.begin(), std::this_thread::get_id());
    }
  }
  // And again on the threads the pool kept: each piece once.
  Tally tally;
  RunAndCount(Pieces(0, 64 * 1000 - 1, 5, kSmall), tally);
}

TEST(RunPieces, ReportsProgressOnTheCallingThreadUpToTheTotal) {
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<uint64_t> seen;
  const std::function<void(uint64_t, uint64_t)> report = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(std::this_thread::get_id(), caller);
    EXPECT_EQ(total, 11000u);
    seen.push_back(done);
  };
  RunPieces(Pieces(0, 9999, 4, kSmall), [](uint64_t, uint64_t, uint64_t) {},
            {&report, 11000, 1000});
  ASSERT_FALSE(seen.empty());
  EXPECT_GT(seen.front(), 1000u);
  EXPECT_EQ(seen.back(), 11000u);
  EXPECT_EQ(std::count(seen.begin(), seen.end(), 11000u), 1);
  for (size_t i = 1; i < seen.size(); ++i) EXPECT_LE(seen[i - 1], seen[i]);
}

TEST(RunPieces, CallersOnSeveralThreadsAndInsidePiecesGetTheirOwnAnswers) {
  // Each caller searches its own range, and each piece of the outer runs
  // starts a search of its own: nothing may wait on a thread that waits
  // back, and no result may land in another caller's search.
  std::vector<std::thread> callers;
  std::atomic<int> wrong{0};
  for (int k = 0; k < 4; ++k) {
    callers.emplace_back([&, k] {
      SearchOptions options;
      options.threads = 3 + static_cast<unsigned>(k);
      for (int round = 0; round < 5; ++round) {
        if (SearchRange(1, 1000000, options) != RangeResult{525, 837799}) ++wrong;
        if (SearchRange(2000000, 1000001 + k, options).largest < 525) ++wrong;
      }
      RunPieces(Pieces(0, 7, 4, {1, 1}), [&](uint64_t, uint64_t, uint64_t) {
        if (SearchRange(1, 300000, options) != RangeResult{443, 230631}) ++wrong;
      });
    });
  }
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST(RunPieces, AFailureOnTheCallingThreadStopsTheRunAndComesBack) {
  const std::thread::id caller = std::this_thread::get_id();
  std::atomic<uint64_t> ran{0};
  std::atomic<bool> thrown{false};
  const Pieces pieces(0, 64 * 10000 - 1, 4, kSmall);
  EXPECT_THROW(RunPieces(pieces,
                         [&](uint64_t, uint64_t, uint64_t) {
                           ++ran;
                           if (std::this_thread::get_id() == caller) {
                             thrown = true;
                             throw std::runtime_error("piece failed");
                           }
                           // The others hold their piece until the caller fails, and
                           // go slowly after: they must stop long before the end.
                           while (!thrown) std::this_thread::yield();
                           std::this_thread::sleep_for(std::chrono::milliseconds(1));
                         }),
               std::runtime_error);
  EXPECT_LT(ran.load(), pieces.Count() / 2);
  // The pool is still good for the next run.
  Tally tally;
  RunAndCount(Pieces(0, 64 * 100 - 1, 4, kSmall), tally);
}

// Blocks of 2^k over spans of 64 bits and past them: pieces tile the span,
// each but the first starts a block, and no span makes too many.
TEST(BlockPieces, TileTheSpanInAlignedBlocks) {
  auto check = [](const auto& pieces, auto first, auto last, uint64_t most) {
    ASSERT_GE(pieces.Count(), 1u);
    EXPECT_LE(pieces.Count(), most + 1);
    EXPECT_EQ(pieces.From(0), first);
    EXPECT_EQ(pieces.To(pieces.Count() - 1), last);
    for (uint64_t i = 1; i < pieces.Count(); ++i) {
      ASSERT_EQ(pieces.From(i), pieces.To(i - 1) + 1) << i;
      ASSERT_EQ(pieces.From(i) % (decltype(first){1} << pieces.Bits()), 0u) << i;
    }
  };
  const PieceSizes sizes = {1 << 4, 1 << 8, 32, 1000};
  for (const auto& [first, last] : {std::pair<uint64_t, uint64_t>{0, 0},
                                    {5, 5000},
                                    {17, 1 << 20},
                                    {UINT64_MAX - 100, UINT64_MAX}}) {
    check(BlockPieces<uint64_t>(first, last, 3, sizes), first, last, 1000);
  }
#ifdef __SIZEOF_INT128__
  __extension__ typedef unsigned __int128 U128;
  const U128 top = ~U128{0};
  for (const auto& [first, last] :
       {std::pair<U128, U128>{U128{1} << 100, (U128{1} << 100) + 999}, {top - 5000, top}}) {
    check(BlockPieces<U128>(first, last, 4, sizes), first, last, 1000);
  }
  const BlockPieces<U128> all(1, top, 0, sizes);
  EXPECT_LE(all.Count(), 1001u);
  EXPECT_EQ(all.To(all.Count() - 1), top);
#endif
}

// Each worker has a slot of its own, the calling thread slot 0, and no two
// threads share one.
TEST(RunIndexedPieces, EachWorkerHasItsOwnSlot) {
  const std::thread::id caller = std::this_thread::get_id();
  std::mutex mutex;
  std::vector<std::set<std::thread::id>> threadsOf(5);
  RunIndexedPieces(
      4000, 5,
      [&](unsigned worker, uint64_t) {
        ASSERT_LT(worker, 5u);
        std::lock_guard lock(mutex);
        threadsOf[worker].insert(std::this_thread::get_id());
      },
      [](uint64_t) { return 1; });
  for (const auto& threads : threadsOf) EXPECT_LE(threads.size(), 1u);
  // The helpers may have taken every piece before the caller took one.
  for (const std::thread::id id : threadsOf[0]) EXPECT_EQ(id, caller);
  for (size_t worker = 1; worker < threadsOf.size(); ++worker) {
    for (const std::thread::id id : threadsOf[worker]) EXPECT_NE(id, caller);
  }
}

// Pieces that fail on the pool's threads, all running at once: the run
// stops, and the failure of the lowest piece comes back to the caller,
// on every run.
TEST(RunIndexedPieces, TheLowestFailingPieceIsRethrownFromAnyThread) {
  for (int run = 0; run < 10; ++run) {
    std::mutex mutex;
    std::condition_variable arrived;
    std::set<std::thread::id> running;
    try {
      RunIndexedPieces(
          4, 4,
          [&](unsigned, uint64_t index) {
            {
              std::unique_lock lock(mutex);
              running.insert(std::this_thread::get_id());
              arrived.notify_all();
              arrived.wait_for(lock, std::chrono::seconds(60), [&] { return running.size() >= 4; });
            }
            // At most one of them is the caller.
            if (index != 0) throw std::runtime_error(std::to_string(index));
          },
          [](uint64_t) { return 1; });
      ADD_FAILURE() << "no error";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "1");
    }
    EXPECT_EQ(running.size(), 4u);
  }
  // A helper's failure stops the hand-out, and the pool is still good.
  std::atomic<uint64_t> ran{0};
  const std::thread::id caller = std::this_thread::get_id();
  EXPECT_THROW(RunIndexedPieces(
                   100000, 4,
                   [&](unsigned, uint64_t) {
                     ++ran;
                     if (std::this_thread::get_id() != caller) throw std::logic_error("helper");
                     std::this_thread::sleep_for(std::chrono::microseconds(100));
                   },
                   [](uint64_t) { return 1; }),
               std::logic_error);
  EXPECT_LT(ran.load(), 50000u);
  Tally tally;
  RunAndCount(Pieces(0, 64 * 100 - 1, 4, kSmall), tally);
}

}  // namespace
}  // namespace hailstone
