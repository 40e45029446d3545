// Blocks of work computed by worker threads and consumed in block order on the calling thread.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace magnolite {

// Threads to use for `requested` (0: every core).
int worker_count(int requested);

// Runs produce(b, result) for every block b in [0, n_blocks) on `threads` threads (the calling
// thread among them, while the block it needs next is not ready) and
// consume(b, result) on the calling thread in increasing b, so that whatever depends on order
// happens exactly as in one thread. A fixed ring of results (a few per worker) bounds the memory:
// a worker waits while the consumer is that far behind. `claim(b)` runs under the ring's lock, in
// increasing b, when a worker takes block b (for sequential draws the blocks need).
//
// `idle()` runs on the calling thread while it waits (every 50 ms at least), before each block
// and right before it is consumed; it may throw (an interrupt), and so may consume. An exception
// thrown by a worker is rethrown on the calling thread when its block is due. Either way the
// workers stop at their next block and are joined before the exception leaves. `stop()` tells a
// producing worker that the run is ending, so it can leave a long block early.
//
// With threads <= 1 everything runs on the calling thread, block after block.
template <class Result>
class OrderedBlocks {
 public:
  using Produce = std::function<void(std::int64_t, Result&)>;
  using Consume = std::function<void(std::int64_t, Result&)>;
  using Claim = std::function<void(std::int64_t, Result&)>;

  OrderedBlocks(int threads, int slots_per_thread = 3)
      : threads_(threads < 1 ? 1 : threads),
        slots_(static_cast<std::size_t>(threads_ <= 1 ? 1 : threads_ * slots_per_thread)) {}

  const std::atomic<bool>& stop_flag() const { return stop_flag_; }

  void run(std::int64_t n_blocks, const Produce& produce, const Consume& consume,
           const std::function<void()>& idle, const Claim& claim = nullptr) {
    if (threads_ <= 1) {
      Slot& s = slots_[0];
      for (std::int64_t b = 0; b < n_blocks; ++b) {
        if (idle) idle();
        if (claim) claim(b, s.result);
        produce(b, s.result);
        if (idle) idle();
        consume(b, s.result);
      }
      return;
    }
    next_ = 0;
    n_blocks_ = n_blocks;
    stop_flag_ = false;
    std::vector<std::thread> workers;
    Joiner joiner{*this, workers};
    // The calling thread is one of the producers: it computes blocks itself while the one it must
    // take next is not ready, so `threads` threads in all share the work.
    for (int t = 0; t < threads_ - 1; ++t)
      workers.emplace_back([&, this] { work(produce, claim); });
    for (std::int64_t b = 0; b < n_blocks; ++b) {
      if (idle) idle();
      Slot& s = slot(b);
      {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!(s.state == State::ready && s.block == b)) {
          Slot* own = take_next(claim);
          if (own != nullptr) {
            lock.unlock();
            finish(own, produce);
            if (idle) idle();
            lock.lock();
            continue;
          }
          consumer_cv_.wait_for(lock, std::chrono::milliseconds(50));
          if (!(s.state == State::ready && s.block == b)) {
            lock.unlock();
            if (idle) idle();
            lock.lock();
          }
        }
      }
      // A block cut short by an interrupt is never consumed: idle() throws first.
      if (idle) idle();
      if (s.error) std::rethrow_exception(s.error);
      consume(b, s.result);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        s.state = State::free;
      }
      worker_cv_.notify_all();
    }
  }

 private:
  enum class State { free, working, ready };
  struct Slot {
    State state = State::free;
    std::int64_t block = -1;
    Result result{};
    std::exception_ptr error;
  };

  // Stops and joins the workers however run() is left.
  struct Joiner {
    OrderedBlocks& owner;
    std::vector<std::thread>& workers;
    ~Joiner() {
      {
        std::lock_guard<std::mutex> lock(owner.mutex_);
        owner.stop_flag_ = true;
      }
      owner.worker_cv_.notify_all();
      for (auto& w : workers) w.join();
    }
  };

  Slot& slot(std::int64_t b) { return slots_[static_cast<std::size_t>(b) % slots_.size()]; }

  // Under the lock: takes the next block when its slot is free (running its claim), or nullptr.
  Slot* take_next(const Claim& claim) {
    if (stop_flag_ || next_ >= n_blocks_ || slot(next_).state != State::free) return nullptr;
    const std::int64_t b = next_++;
    Slot* s = &slot(b);
    s->state = State::working;
    s->block = b;
    s->error = nullptr;
    if (claim) {
      try {
        claim(b, s->result);
      } catch (...) {
        s->error = std::current_exception();
      }
    }
    return s;
  }

  // Outside the lock: computes a taken block and marks it ready.
  void finish(Slot* s, const Produce& produce) {
    if (!s->error) {
      try {
        produce(s->block, s->result);
      } catch (...) {
        s->error = std::current_exception();
      }
    }
    {
      std::lock_guard<std::mutex> lock(mutex_);
      s->state = State::ready;
    }
    consumer_cv_.notify_one();
    worker_cv_.notify_all();
  }

  void work(const Produce& produce, const Claim& claim) {
    for (;;) {
      Slot* s = nullptr;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        // Block next_ may use its slot once the consumer has freed it.
        worker_cv_.wait(lock, [&] {
          return stop_flag_ || next_ >= n_blocks_ || slot(next_).state == State::free;
        });
        s = take_next(claim);
        if (s == nullptr) return;
      }
      finish(s, produce);
    }
  }

  int threads_;
  std::vector<Slot> slots_;
  std::mutex mutex_;
  std::condition_variable worker_cv_, consumer_cv_;
  std::int64_t next_ = 0, n_blocks_ = 0;
  std::atomic<bool> stop_flag_{false};
};

}  // namespace magnolite
