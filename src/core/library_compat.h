#pragma once
// Two pieces of the C++20 library that the engine uses and that an older standard library
// lacks (the one of the emscripten that builds the web page: libc++ 13), under the engine's
// own names. Where the standard library has them, these names are the library's own, so the
// native build uses std::bit_cast and std::jthread themselves.
#include <bit>
#include <thread>
#include <type_traits>
#include <utility>
#include <version>

namespace zavru {

#if defined(__cpp_lib_bit_cast)
using std::bit_cast;
#else
// The bits of from as a To, as std::bit_cast gives them.
template <class To, class From>
  requires(sizeof(To) == sizeof(From) && std::is_trivially_copyable_v<To> &&
           std::is_trivially_copyable_v<From>)
constexpr To bit_cast(const From& from) noexcept {
  return __builtin_bit_cast(To, from);
}
#endif

#if defined(__cpp_lib_jthread)
using JoiningThread = std::jthread;
#else
// A thread that is joined when it is destroyed or replaced, the part of std::jthread the engine
// uses (no stop tokens). In a build without threads (the page's) none is ever started: its
// converter works on the calling thread alone.
class JoiningThread {
 public:
  template <class F, class... Args>
  explicit JoiningThread(F&& f, Args&&... args)
      : thread_(std::forward<F>(f), std::forward<Args>(args)...) {}
  JoiningThread(JoiningThread&&) noexcept = default;
  JoiningThread& operator=(JoiningThread&& other) noexcept {
    if (thread_.joinable()) thread_.join();
    thread_ = std::move(other.thread_);
    return *this;
  }
  ~JoiningThread() {
    if (thread_.joinable()) thread_.join();
  }
  bool joinable() const noexcept { return thread_.joinable(); }
  void join() { thread_.join(); }

 private:
  std::thread thread_;
};
#endif

}  // namespace zavru
