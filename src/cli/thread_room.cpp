#include "cli/thread_room.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace zavru::cli {
namespace {

constexpr std::uint64_t MIB = 1024 * 1024;
// Kept free for the pictures: a little for the program, more for each picture being converted
// (a conversion with its picture, working copies and files takes under 16 MiB).
constexpr std::uint64_t RESERVE_BASE = 32 * MIB;
constexpr std::uint64_t RESERVE_A_PICTURE = 32 * MIB;

// The address space the process uses now, from /proc/self/statm (its first number, in pages);
// 0 where it cannot be read.
std::uint64_t addressSpaceInUse() {
  const int file = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
  if (file < 0) return 0;
  char text[128];
  const ssize_t length = ::read(file, text, sizeof text - 1);
  ::close(file);
  if (length <= 0) return 0;
  std::uint64_t pages = 0;
  for (ssize_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) {
    pages = pages * 10 + static_cast<std::uint64_t>(text[i] - '0');
  }
  return pages * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
}

// The stack a new thread gets (with its guard page).
std::uint64_t threadStack() {
  std::size_t size = 8 * MIB;
  pthread_attr_t attributes;
  if (::pthread_getattr_default_np(&attributes) == 0) {
    ::pthread_attr_getstacksize(&attributes, &size);
    std::size_t guard = 0;
    if (::pthread_attr_getguardsize(&attributes, &guard) == 0) size += guard;
    ::pthread_attr_destroy(&attributes);
  }
  return size;
}

}  // namespace

ThreadRoom::ThreadRoom(int pictures) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return;
  limit_ = limit.rlim_cur;
  stack_ = threadStack();
  reserve_ = RESERVE_BASE + RESERVE_A_PICTURE * static_cast<std::uint64_t>(pictures > 1 ? pictures : 1);
}

void ThreadRoom::check() const {
  if (limit_ == 0) return;
  const std::uint64_t used = addressSpaceInUse();
  if (used == 0 || used + stack_ + reserve_ > limit_) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                            "no room for another thread within the address-space limit");
  }
}

}  // namespace zavru::cli
