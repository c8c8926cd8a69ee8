#pragma once
// A mutex that remembers a holder that failed: a guard released while an exception unwinds marks the
// mutex, and every later lock attempt gets the poisoned-lock text instead of the guard.
#include <atomic>
#include <exception>
#include <mutex>
#include <utility>

#include "base/result.hpp"

namespace sorivane {

inline constexpr const char* kPoisonedLockText = "poisoned lock: another task failed inside";

class PoisonMutex;

class PoisonGuard {
 public:
  PoisonGuard(PoisonGuard&& other) noexcept
      : mutex_(std::exchange(other.mutex_, nullptr)), exceptions_at_lock_(other.exceptions_at_lock_) {}
  PoisonGuard& operator=(PoisonGuard&&) = delete;
  PoisonGuard(const PoisonGuard&) = delete;
  ~PoisonGuard();

 private:
  friend class PoisonMutex;
  explicit PoisonGuard(PoisonMutex* mutex) : mutex_(mutex), exceptions_at_lock_(std::uncaught_exceptions()) {}
  PoisonMutex* mutex_;
  int exceptions_at_lock_;
};

enum class TryLockError { busy, poisoned };

class PoisonMutex {
 public:
  PoisonMutex() = default;
  PoisonMutex(const PoisonMutex&) = delete;
  PoisonMutex& operator=(const PoisonMutex&) = delete;

  // Waits for the mutex; the poisoned-lock text when a holder failed.
  Result<PoisonGuard> lock();
  // Never waits.
  std::expected<PoisonGuard, TryLockError> try_lock();

  bool is_poisoned() const { return poisoned_.load(std::memory_order_acquire); }

 private:
  friend class PoisonGuard;
  std::mutex mutex_;
  std::atomic<bool> poisoned_{false};
};

inline PoisonGuard::~PoisonGuard() {
  if (!mutex_) return;
  if (std::uncaught_exceptions() > exceptions_at_lock_) mutex_->poisoned_.store(true, std::memory_order_release);
  mutex_->mutex_.unlock();
}

inline Result<PoisonGuard> PoisonMutex::lock() {
  mutex_.lock();
  PoisonGuard guard(this);
  if (is_poisoned()) return fail(kPoisonedLockText);
  return guard;
}

inline std::expected<PoisonGuard, TryLockError> PoisonMutex::try_lock() {
  if (!mutex_.try_lock()) return std::unexpected(TryLockError::busy);
  PoisonGuard guard(this);
  if (is_poisoned()) return std::unexpected(TryLockError::poisoned);
  return guard;
}

}  // namespace sorivane
