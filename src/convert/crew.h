#pragma once
// The helper threads of a Converter that uses several: started once, with the Converter, and
// woken for each step of a conversion that is split over threads, so that a conversion does
// not pay for starting and joining threads. Inside the conversion, and lent out as the
// Converter's executor (the pre-dither before a conversion shares its rows with them).
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/executor.h"
#include "core/library_compat.h"

namespace zavru::convert::detail {

class Crew final : public Executor {
 public:
  // Up to threads - 1 helpers; the caller's thread is the first of the crew. A helper the
  // system cannot make (std::system_error, e.g. under an address-space or thread limit) is
  // done without: the crew is then smaller, down to the caller alone, and works the same.
  // beforeStart, for tests, is called before each helper is started; an exception it throws
  // counts as that helper's failed start.
  explicit Crew(int threads, const std::function<void()>& beforeStart = {});
  ~Crew();
  Crew(const Crew&) = delete;
  Crew& operator=(const Crew&) = delete;

  int size() const { return static_cast<int>(helpers_.size()) + 1; }
  int threads() const override { return size(); }

  // Runs job(0) on the calling thread and job(1) ... job(size() - 1) on the helpers, and
  // returns when all have returned; what they wrote is then visible to the caller. The job
  // must not throw.
  void run(const std::function<void(int)>& job) override;

 private:
  void serve(int index);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  const std::function<void(int)>* job_ = nullptr;
  std::uint64_t round_ = 0;  // which job the helpers were last woken for
  int running_ = 0;          // helpers still on the current job
  bool stopping_ = false;
  std::vector<JoiningThread> helpers_;  // last, so stopped and joined first
};

}  // namespace zavru::convert::detail
