#pragma once
// The OSD worker's wake-up: a channel of capacity one that carries no data. The controller only ever
// tries to send, never waits, and sends nothing before the OSD exists (its slot is still empty).
#include <condition_variable>
#include <memory>
#include <mutex>

#include "base/clock.hpp"

namespace sorivane {

// What the controller sees of the wake-up.
class OsdWake {
 public:
  virtual ~OsdWake() = default;
  // Never blocks; a wake-up already waiting absorbs this one.
  virtual void try_wake() = 0;
};

class OsdSignal {
 public:
  // False when a wake-up was already waiting (this one is dropped).
  bool try_send();
  // Blocks until a wake-up arrives, then takes it; false, without waiting, once the channel is closed.
  bool receive();
  // As receive, but gives up when the clock reaches the deadline (at once when it has passed). True
  // also after a time-out: only a closed channel gives false.
  bool receive_until(Clock& clock, Clock::TimePoint deadline);
  // Takes a waiting wake-up without blocking; false when none waits.
  bool try_receive();
  // Ends every wait, now and later; sends are dropped from then on.
  void close();

 private:
  std::mutex mutex_;
  std::condition_variable_any arrived_;
  bool pending_ = false;
  bool closed_ = false;
};

// Holds the sending end once the OSD start-up has made it.
class OsdSignalSlot final : public OsdWake {
 public:
  // Fills the slot; a second fill is ignored and returns false.
  bool fill(std::shared_ptr<OsdSignal> signal);
  void try_wake() override;

 private:
  std::mutex mutex_;
  std::shared_ptr<OsdSignal> signal_;
};

// The process-wide slot the shell fills and the controller wakes.
OsdSignalSlot& osd_signal_slot();

}  // namespace sorivane
