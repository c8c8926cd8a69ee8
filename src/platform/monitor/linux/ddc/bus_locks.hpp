#pragma once
// Whose turn it is on each I2C adapter. Other DDC/CI tools take flock on /dev/i2c-N too, so a command holds the
// adapter's lock from its request to the end of its rest (the 50 ms after a reply in which the monitor takes no
// command): a tool waiting on the lock cannot send inside it. The rest does not hold up the caller: the lock is
// kept after the command returns, and the next command on the adapter or the keeper lets it go when the rest is
// over. A kept lock keeps its descriptor open, since closing it would let the lock go.
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

#include "base/clock.hpp"
#include "platform/monitor/linux/ddc/i2c_bus.hpp"

namespace sorivane {

class BusLocks;

// One command's hold on an adapter, under its lock; ends with no rest unless end() gives one.
class BusTurn {
 public:
  BusTurn(BusTurn&& other) noexcept = default;
  BusTurn& operator=(BusTurn&&) = delete;
  ~BusTurn();

  I2cBus& device() const { return *device_; }
  // The adapter takes its next command `rest` from now, and its lock is kept until then.
  void end(Clock::Duration rest);

 private:
  friend class BusLocks;
  BusTurn(BusLocks& locks, int bus, std::shared_ptr<I2cBus> device)
      : locks_(&locks), bus_(bus), device_(std::move(device)) {}

  BusLocks* locks_;
  int bus_;
  std::shared_ptr<I2cBus> device_;
};

class BusLocks {
 public:
  explicit BusLocks(Clock& clock) : clock_(clock) {}
  ~BusLocks();
  BusLocks(const BusLocks&) = delete;
  BusLocks& operator=(const BusLocks&) = delete;

  // The adapter `bus` through `device`, once this process's command on it has ended and the rest after it is
  // over. A lock kept through that rest is taken over when it is `device`'s, else let go before `device` takes
  // its own. Fails with the lock's errno: EWOULDBLOCK when another program holds it for a second, and then at once
  // for every later take of the adapter until forget_held_locks, so that one detection waits for it only once.
  ErrnoResult<BusTurn> take(int bus, std::shared_ptr<I2cBus> device);
  // A new detection waits for a held lock again.
  void forget_held_locks();

  // Lets go of each kept lock whose rest is over; when the next of those still kept is due.
  std::optional<Clock::TimePoint> let_go_due();
  // let_go_due at each due time, until `stop` is asked for: the keeper's work.
  void keep(std::stop_token stop);

 private:
  friend class BusTurn;
  struct Bus {
    Clock::TimePoint ready_at{};
    bool in_turn = false;
    std::shared_ptr<I2cBus> kept;  // the descriptor whose lock is held through the rest
    bool held_elsewhere = false;   // another program kept the lock past the wait
  };

  void end_turn(int bus, std::shared_ptr<I2cBus> kept, Clock::Duration rest);
  void fail_turn(int bus, int error);
  void wait_for_rest(int bus);
  std::optional<Clock::TimePoint> let_go_due_locked();

  Clock& clock_;
  std::mutex mutex_;
  // Notified when a turn ends and when the keeper is to stop.
  std::condition_variable_any changed_;
  std::map<int, Bus> buses_;
};

// The thread that lets each kept lock go when its rest is over, for as long as this lives.
class BusLockKeeper {
 public:
  explicit BusLockKeeper(BusLocks& locks);

 private:
  std::jthread thread_;
};

}  // namespace sorivane
