#pragma once
// The mutex and condition variable of the hand-overs between threads (the
// streaming loop's ring, the committer, the flush behind the writer). On
// Windows the system's slim lock and condition variable: the MinGW threading
// library builds every wait of the standard ones on kernel events, a system
// call each time on Windows and a round trip to wine's server under wine
// (a hand-over there and back took 330 us against 44 us with the system's
// own, and a 1 GiB file makes thousands of them). Elsewhere the standard
// ones. Both work with std::lock_guard and std::unique_lock.
#include <mutex>  // std::unique_lock, and std::mutex on POSIX

#ifndef _WIN32
#include <condition_variable>
#endif

namespace vellumo {

#ifdef _WIN32

class Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;
  void lock();
  void unlock();

 private:
  friend class CondVar;
  void* srw_ = nullptr;  // an SRWLOCK: one pointer, zero when free
};

class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;
  void wait(std::unique_lock<Mutex>& lock);
  template <class Predicate>
  void wait(std::unique_lock<Mutex>& lock, Predicate ready) {
    while (!ready()) wait(lock);
  }
  void notify_one();
  void notify_all();

 private:
  void* cv_ = nullptr;  // a CONDITION_VARIABLE: one pointer, zero when new
};

#else

using Mutex = std::mutex;
using CondVar = std::condition_variable;

#endif

}  // namespace vellumo
