#include "support/remote/server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace zavru::remote::testing {
namespace {

// How often a blocked read or accept looks whether the server stops.
constexpr int SLICE_MS = 20;

int listenOnLoopback(std::uint16_t& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  const int yes = 1;
  ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
    ::close(fd);
    return -1;
  }
  port = ntohs(address.sin_port);
  return fd;
}

}  // namespace

LoopbackServer::LoopbackServer() { listenFd_ = listenOnLoopback(port_); }

LoopbackServer::~LoopbackServer() {
  stop();
  if (listenFd_ >= 0) ::close(listenFd_);
}

void LoopbackServer::start() {
  if (listenFd_ < 0) return;
  thread_ = std::thread([this] {
    while (!stopping_) {
      pollfd entry{listenFd_, POLLIN, 0};
      if (::poll(&entry, 1, SLICE_MS) <= 0) continue;
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      serve(fd);
      ::close(fd);
    }
  });
}

void LoopbackServer::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool LoopbackServer::readExactly(int fd, std::span<std::uint8_t> bytes) {
  while (!bytes.empty()) {
    if (stopping_) return false;
    pollfd entry{fd, POLLIN, 0};
    const int ready = ::poll(&entry, 1, SLICE_MS);
    if (ready == 0) continue;
    if (ready < 0 && errno == EINTR) continue;
    const ssize_t got = ready > 0 ? ::recv(fd, bytes.data(), bytes.size(), 0) : -1;
    if (got <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(got));
  }
  return true;
}

bool LoopbackServer::writeAll(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return false;
    bytes = bytes.subspan(static_cast<std::size_t>(sent));
  }
  return true;
}

bool LoopbackServer::writeAll(int fd, const std::string& text) {
  return writeAll(fd, std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

bool LoopbackServer::pause(std::chrono::milliseconds duration) {
  std::unique_lock lock(mutex_);
  return !woken_.wait_for(lock, duration, [this] { return stopping_.load(); });
}

std::uint16_t closedPort() {
  std::uint16_t port = 0;
  const int fd = listenOnLoopback(port);
  if (fd >= 0) ::close(fd);
  return port;
}

}  // namespace zavru::remote::testing
