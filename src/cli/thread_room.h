#pragma once
// Whether another thread fits into the address space the process may use (RLIMIT_AS). A
// thread's stack takes its whole size of it when the thread starts (8 MiB by default), so
// threads started until the system refuses one would leave nothing for the pictures' own
// memory, and the next allocation anywhere would fail. Threads are therefore started only
// while a reserve for the pictures remains. Without a limit nothing is ever refused, at the
// cost of one branch.
#include <cstdint>

namespace zavru::cli {

class ThreadRoom {
 public:
  // pictures: how many pictures may be converted at once; each keeps its share of the reserve.
  explicit ThreadRoom(int pictures);

  // Throws std::system_error (resource_unavailable_try_again), as a thread the system could
  // not make, when one more thread would leave less than the reserve below the limit.
  void check() const;

  bool limited() const { return limit_ != 0; }

 private:
  std::uint64_t limit_ = 0;  // bytes of address space; 0: no limit
  std::uint64_t stack_ = 0;  // what one thread takes of it
  std::uint64_t reserve_ = 0;
};

}  // namespace zavru::cli
