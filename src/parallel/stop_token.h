// A request to stop a run, set from a signal handler and read by every worker thread.
#pragma once

#include <atomic>
#include <stdexcept>

namespace magnolite {

// Thrown at a check point once a stop was requested; `signal` is what asked for it.
struct Interrupted : std::runtime_error {
  explicit Interrupted(int sig) : std::runtime_error("interrupted"), signal(sig) {}
  int signal;
};

// One atomic int, lock-free so that a signal handler may store into it: 0 or the signal number.
// (std::stop_source may allocate and lock, which a signal handler must not do.)
class StopToken {
 public:
  static_assert(std::atomic<int>::is_always_lock_free,
                "the stop token is written from a signal handler");

  void request(int sig) noexcept { signal_.store(sig, std::memory_order_relaxed); }
  void reset() noexcept { signal_.store(0, std::memory_order_relaxed); }
  // The signal that asked for the stop, or 0.
  int pending() const noexcept { return signal_.load(std::memory_order_relaxed); }
  bool stop_requested() const noexcept { return pending() != 0; }
  // Throws Interrupted when a stop was requested. Cheap: long loops call it often.
  void check() const {
    const int sig = pending();
    if (sig != 0) throw Interrupted(sig);
  }

 private:
  std::atomic<int> signal_{0};
};

// Checks a token that may be absent.
inline void check_stop(const StopToken* token) {
  if (token != nullptr) token->check();
}
inline bool stop_requested(const StopToken* token) {
  return token != nullptr && token->stop_requested();
}

}  // namespace magnolite
