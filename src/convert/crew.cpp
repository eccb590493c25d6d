// The helper threads of a Converter.
#include "convert/crew.h"

#include <new>
#include <system_error>

namespace zavru::convert::detail {

Crew::Crew(int threads, const std::function<void()>& beforeStart) {
  helpers_.reserve(static_cast<std::size_t>(threads > 1 ? threads - 1 : 0));
  for (int index = 1; index < threads; ++index) {
    try {
      if (beforeStart) beforeStart();
      // A helper that starts is in helpers_ and counted by size(); one that cannot start
      // leaves helpers_ as it was (emplace_back changes nothing when the constructor throws),
      // so no job ever waits for it.
      helpers_.emplace_back([this, index] { serve(index); });
    } catch (const std::system_error&) {
      // The system makes no more threads now: one is refused where the address space or the
      // thread limit is used up, and the next would most likely be too. The work is handed
      // out to whoever is there, so fewer threads give the same result.
      break;
    } catch (const std::bad_alloc&) {
      break;  // the thread's own small record could not be allocated: the same
    }
  }
}

Crew::~Crew() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  helpers_.clear();  // joins them
}

void Crew::run(const std::function<void(int)>& job) {
  {
    std::lock_guard lock(mutex_);
    job_ = &job;
    running_ = static_cast<int>(helpers_.size());
    ++round_;
  }
  wake_.notify_all();
  job(0);
  std::unique_lock lock(mutex_);
  done_.wait(lock, [this] { return running_ == 0; });
  job_ = nullptr;
}

void Crew::serve(int index) {
  std::uint64_t seen = 0;
  for (;;) {
    const std::function<void(int)>* job = nullptr;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [&] { return stopping_ || round_ != seen; });
      if (stopping_) return;
      seen = round_;
      job = job_;
    }
    (*job)(index);
    bool last = false;
    {
      std::lock_guard lock(mutex_);
      last = --running_ == 0;
    }
    if (last) done_.notify_one();
  }
}

}  // namespace zavru::convert::detail
