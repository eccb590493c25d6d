#include "remote/tcp.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

namespace zavru::remote::tcp {
namespace {

// How long one wait lasts before the stop token is looked at again.
constexpr std::chrono::milliseconds SLICE{50};

std::string errorText(int error) {
  char buffer[256];
  // The GNU strerror_r returns its text, which may or may not be in buffer.
  return ::strerror_r(error, buffer, sizeof buffer);
}

// Waits until fd is ready for events; Done, TimedOut or Cancelled.
Result waitFor(int fd, short events, Clock::time_point deadline, const std::stop_token& stop) {
  for (;;) {
    if (stop.stop_requested()) return {Status::Cancelled, {}};
    const auto now = Clock::now();
    if (now >= deadline) return {Status::TimedOut, {}};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    const int timeout = static_cast<int>(std::min(left, SLICE).count()) + 1;
    pollfd entry{fd, events, 0};
    const int ready = ::poll(&entry, 1, timeout);
    if (ready > 0) return {};
    if (ready < 0 && errno != EINTR) return {Status::Failed, errorText(errno)};
  }
}

}  // namespace

Connection::~Connection() { close(); }

Connection& Connection::operator=(Connection&& other) noexcept {
  if (this != &other) {
    close();
    fd_ = other.fd_;
    other.fd_ = -1;
  }
  return *this;
}

void Connection::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

Result Connection::sendAll(std::span<const std::uint8_t> bytes, Clock::time_point deadline,
                           const std::stop_token& stop) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (const Result ready = waitFor(fd_, POLLOUT, deadline, stop); !ready.ok()) return ready;
      continue;
    }
    if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) return {Status::Closed, {}};
    return {Status::Failed, errorText(errno)};
  }
  return {};
}

Result Connection::receive(std::span<std::uint8_t> bytes, Clock::time_point deadline,
                           const std::stop_token& stop) {
  while (!bytes.empty()) {
    const ssize_t got = ::recv(fd_, bytes.data(), bytes.size(), 0);
    if (got > 0) {
      bytes = bytes.subspan(static_cast<std::size_t>(got));
      continue;
    }
    if (got == 0) return {Status::Closed, {}};
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      if (const Result ready = waitFor(fd_, POLLIN, deadline, stop); !ready.ok()) return ready;
      continue;
    }
    if (errno == ECONNRESET) return {Status::Closed, {}};
    return {Status::Failed, errorText(errno)};
  }
  return {};
}

Result connect(const Endpoint& endpoint, Clock::time_point deadline, const std::stop_token& stop,
               Connection& connection) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string port = std::to_string(endpoint.port);
  if (const int error = ::getaddrinfo(endpoint.host.c_str(), port.c_str(), &hints, &found);
      error != 0) {
    return {Status::Failed, error == EAI_SYSTEM ? errorText(errno) : ::gai_strerror(error)};
  }
  const std::unique_ptr<addrinfo, decltype(&::freeaddrinfo)> addresses(found, ::freeaddrinfo);
  bool allRefused = true;
  std::string reason;
  for (const addrinfo* at = found; at != nullptr; at = at->ai_next) {
    Connection candidate(
        ::socket(at->ai_family, at->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, at->ai_protocol));
    if (!candidate.open()) {
      allRefused = false;
      reason = errorText(errno);
      continue;
    }
    const int fd = candidate.descriptor();
    int error = 0;
    if (::connect(fd, at->ai_addr, at->ai_addrlen) != 0) {
      if (errno != EINPROGRESS) {
        error = errno;
      } else {
        if (const Result ready = waitFor(fd, POLLOUT, deadline, stop); !ready.ok()) return ready;
        socklen_t size = sizeof error;
        if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0) error = errno;
      }
    }
    if (error == 0) {
      connection = std::move(candidate);
      return {};
    }
    if (error != ECONNREFUSED) {
      allRefused = false;
      reason = errorText(error);
    }
  }
  if (allRefused) return {Status::Refused, errorText(ECONNREFUSED)};
  return {Status::Failed, reason};
}

}  // namespace zavru::remote::tcp
