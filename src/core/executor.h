#pragma once
// Threads a stage may share its work with: a converter's helper threads, started once and
// woken for each piece of work (see convert::Converter::executor). Stages take an optional
// Executor*; without one they work on the calling thread alone, with the same results.
#include <algorithm>
#include <atomic>
#include <functional>

namespace zavru {

class Executor {
 public:
  // How many threads run(job) uses, the caller's included (at least 1).
  virtual int threads() const = 0;
  // Runs job(0) on the calling thread and job(1) ... job(threads() - 1) on the others, at the
  // same time, and returns when all have returned; what they wrote is then visible to the
  // caller. The job must not throw.
  virtual void run(const std::function<void(int)>& job) = 0;

 protected:
  ~Executor() = default;
};

// Calls work(first, end) for the rows first to end - 1 of 0 ... rows - 1, in bands of `band`
// rows that the executor's threads take one after the other as they come free (so a thread
// that wakes late takes fewer), or all in order on the calling thread without an executor.
// Every row is in exactly one band; work must not depend on which thread runs it.
inline void shareRows(Executor* executor, int rows, int band,
                      const std::function<void(int, int)>& work) {
  if (executor == nullptr || executor->threads() < 2) {
    work(0, rows);
    return;
  }
  std::atomic<int> next{0};
  executor->run([&](int) {
    for (int first; (first = next.fetch_add(band, std::memory_order_relaxed)) < rows;) {
      work(first, std::min(first + band, rows));
    }
  });
}

}  // namespace zavru
