#pragma once
// A TCP connection whose every wait has a deadline and can be cancelled: what the clients of
// the emulator's monitor need from the socket interface, and nothing more.
#include <chrono>
#include <cstdint>
#include <span>
#include <stop_token>
#include <string>

#include "remote/endpoint.h"

namespace zavru::remote::tcp {

using Clock = std::chrono::steady_clock;

enum class Status {
  Done,
  Refused,    // connect: nothing listens there
  TimedOut,   // the deadline passed
  Closed,     // the other side closed the connection
  Cancelled,  // the stop token asked to stop
  Failed,     // anything else; reason says what
};

struct Result {
  Status status = Status::Done;
  std::string reason;  // the system's words, for Failed
  bool ok() const { return status == Status::Done; }
};

class Connection {
 public:
  Connection() = default;
  explicit Connection(int fd) : fd_(fd) {}
  ~Connection();
  Connection(Connection&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
  Connection& operator=(Connection&& other) noexcept;
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool open() const { return fd_ >= 0; }
  int descriptor() const { return fd_; }
  void close();

  // Sends every byte, or says why not.
  Result sendAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline,
                 const std::stop_token& stop);
  // Fills bytes completely, or says why not.
  Result receive(std::span<std::uint8_t> bytes, Clock::time_point deadline,
                 const std::stop_token& stop);

 private:
  int fd_ = -1;
};

// Connects to the endpoint, trying each of its addresses; Refused only when every address
// refused.
Result connect(const Endpoint& endpoint, Clock::time_point deadline, const std::stop_token& stop,
               Connection& connection);

}  // namespace zavru::remote::tcp
