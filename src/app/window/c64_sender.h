#pragma once
// Sending a picture's .prg to a C64 beside the window: one thread for the emulator and one for
// the Ultimate, each sending one program at a time, so that neither the window nor the other
// waits for a slow emulator, network or device. A program asked for while one is on its way
// waits for it and replaces any that was waiting before it (the newer picture is the one
// wanted). Every send is bounded in time (remote::Limits) and stops early once stop() was
// asked, as when the window closes; the destructor asks that too and waits for the threads.
//
// Where no thread can be made, the program is sent at once on the caller's thread.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "app/live/finished_result.h"
#include "remote/send.h"

namespace zavru {

class C64Sender {
 public:
  enum Lane { EMULATOR = 0, ULTIMATE = 1 };

  struct Job {
    std::vector<std::uint8_t> prg;
    remote::Target target;
    live::Result result;  // what the program was built from
    remote::Limits limits;
    std::uint64_t number = 0;  // the caller's count, given back in Done
  };
  struct Done {
    Job job;
    remote::Outcome outcome;
  };
  // Called on a lane's thread (or the caller's, without one) for every program sent or not;
  // it must only pass the report on to the window's thread.
  using Deliver = std::function<void(Done)>;

  explicit C64Sender(Deliver deliver);
  ~C64Sender();
  C64Sender(const C64Sender&) = delete;
  C64Sender& operator=(const C64Sender&) = delete;

  // Sends job's program on its lane: at once, or after the one on its way.
  void send(Lane lane, Job job);
  // Every send stops at its next wait, and nothing more is sent.
  void stop();

 private:
  struct Queue {
    std::mutex mutex;
    std::condition_variable_any wake;
    std::optional<Job> waiting;
    std::jthread thread;  // made on the lane's first program
  };
  void loop(Queue& queue, std::stop_token stop);

  Deliver deliver_;
  std::stop_source stopped_;  // stop() without a thread to stop
  std::array<Queue, 2> queues_;
};

}  // namespace zavru
