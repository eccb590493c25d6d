#include "app/window/c64_sender.h"

#include <system_error>
#include <utility>

namespace zavru {

C64Sender::C64Sender(Deliver deliver) : deliver_(std::move(deliver)) {}

C64Sender::~C64Sender() {
  stop();
  for (Queue& queue : queues_) {
    if (queue.thread.joinable()) queue.thread.join();
  }
}

void C64Sender::stop() {
  stopped_.request_stop();
  for (Queue& queue : queues_) {
    if (queue.thread.joinable()) queue.thread.request_stop();
  }
}

void C64Sender::send(Lane lane, Job job) {
  if (stopped_.stop_requested()) return;
  Queue& queue = queues_[static_cast<std::size_t>(lane)];
  {
    std::lock_guard lock(queue.mutex);
    queue.waiting = std::move(job);
  }
  if (!queue.thread.joinable()) {
    try {
      queue.thread = std::jthread([this, &queue](std::stop_token stop) { loop(queue, stop); });
    } catch (const std::system_error&) {
      // No thread: sent now, the window waiting (within the limits) for it.
      Job now;
      {
        std::lock_guard lock(queue.mutex);
        now = std::move(*queue.waiting);
        queue.waiting.reset();
      }
      remote::Outcome outcome = remote::send(now.prg, now.target, now.limits, stopped_.get_token());
      if (deliver_) deliver_({std::move(now), std::move(outcome)});
    }
    return;
  }
  queue.wake.notify_one();
}

void C64Sender::loop(Queue& queue, std::stop_token stop) {
  for (;;) {
    Job job;
    {
      std::unique_lock lock(queue.mutex);
      if (!queue.wake.wait(lock, stop, [&queue] { return queue.waiting.has_value(); })) return;
      job = std::move(*queue.waiting);
      queue.waiting.reset();
    }
    remote::Outcome outcome = remote::send(job.prg, job.target, job.limits, stop);
    if (deliver_) deliver_({std::move(job), std::move(outcome)});
  }
}

}  // namespace zavru
