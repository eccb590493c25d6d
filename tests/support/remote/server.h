#pragma once
// What the tests' servers share: a listening socket on 127.0.0.1 at a free port, a thread
// that takes one connection at a time, and a stop that wakes every wait at once.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <span>
#include <string>
#include <thread>

namespace zavru::remote::testing {

class LoopbackServer {
 public:
  LoopbackServer();
  virtual ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  std::uint16_t port() const { return port_; }
  bool listening() const { return listenFd_ >= 0; }

 protected:
  // Starts taking connections; each goes to serve() in turn. Call from the derived class's
  // constructor, once it is ready.
  void start();
  // Stops the thread; call from the derived class's destructor.
  void stop();
  // Serves one connection; returns when the client is gone or the server stops.
  virtual void serve(int fd) = 0;

  // Helpers for serve(): false once the client is gone or the server stops.
  bool readExactly(int fd, std::span<std::uint8_t> bytes);
  bool writeAll(int fd, std::span<const std::uint8_t> bytes);
  bool writeAll(int fd, const std::string& text);
  // Waits for the duration, or less when the server stops; false when it stops.
  bool pause(std::chrono::milliseconds duration);
  bool stopping() const { return stopping_; }

 private:
  int listenFd_ = -1;
  std::uint16_t port_ = 0;
  std::atomic<bool> stopping_{false};
  std::mutex mutex_;
  std::condition_variable woken_;
  std::thread thread_;
};

// A port on 127.0.0.1 where nothing listens (it was free a moment ago).
std::uint16_t closedPort();

}  // namespace zavru::remote::testing
