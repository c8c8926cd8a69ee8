#pragma once
// DDC/CI exchanges with one monitor over its I2C adapter, at the monitor's pace and with a few retries when a
// reply does not count, each under the adapter's lock. Failures carry an errno: the bus's own, EWOULDBLOCK for
// an adapter another program keeps, EPROTO for a reply that never came right, EOPNOTSUPP for a VCP code the
// monitor says it does not have, kCapabilitiesTooLong for a capabilities string that does not end.
#include <cerrno>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.hpp"
#include "platform/monitor/linux/ddc/bus_locks.hpp"
#include "platform/monitor/linux/ddc/ddc_frames.hpp"
#include "platform/monitor/linux/ddc/ddc_pace.hpp"
#include "platform/monitor/linux/ddc/i2c_bus.hpp"

namespace sorivane {

// A capabilities read that went on past 64 fragments or 2 KiB: the monitor's answer, not a passing fault.
inline constexpr int kCapabilitiesTooLong = EMSGSIZE;

// How a read is tried: at the monitor's pace with the retries the timing allows; once at its pace, for a code it
// did not have when last asked; or once at the longest wait, for a monitor that answered nothing when it was last
// looked at. A single ask says whether the monitor answers again, not how fast it is: it leaves the pace as it was.
enum class DdcTries { paced, once_at_pace, once_at_longest };

class DdcChannel {
 public:
  DdcChannel(std::shared_ptr<I2cBus> device, int bus_number, BusLocks& buses, DdcPace& pace, Clock& clock)
      : device_(std::move(device)), bus_number_(bus_number), buses_(buses), pace_(pace), clock_(clock) {}

  ErrnoResult<ddc::VcpValue> get_vcp(std::uint8_t code, DdcTries tries = DdcTries::paced);
  // Returns once the monitor has had its time to apply the value.
  ErrnoResult<void> set_vcp(std::uint8_t code, std::uint16_t value);
  ErrnoResult<std::string> read_capabilities();

 private:
  using Wait = Clock::Duration ddc_timing::PaceStep::*;
  template <class T>
  using ReplyReader = std::function<std::expected<T, ddc::ReplyFault>(std::span<const std::uint8_t>)>;

  // The step of kPaceSteps that the attempt waits by.
  std::size_t step_of(int attempt, DdcTries tries = DdcTries::paced) const;
  // One request and, after `wait`, one reply of at most `reply_size` bytes; the adapter rests after it.
  ErrnoResult<std::vector<std::uint8_t>> exchange(BusTurn turn, const std::vector<std::uint8_t>& request,
                                                  Clock::Duration wait, std::size_t reply_size);
  // The exchange again, one step slower, while its reply does not count, up to the attempts the timing allows.
  template <class T>
  ErrnoResult<T> with_retries(const std::vector<std::uint8_t>& request, Wait wait, std::size_t reply_size,
                              const ReplyReader<T>& read_reply, DdcTries tries = DdcTries::paced);

  std::shared_ptr<I2cBus> device_;
  int bus_number_;
  BusLocks& buses_;
  DdcPace& pace_;
  Clock& clock_;
};

// The EDID at 0x50 of adapter `bus`: one offset byte written, `size` bytes read, under the adapter's lock.
ErrnoResult<std::vector<std::uint8_t>> read_edid_over_bus(BusLocks& buses, int bus, std::shared_ptr<I2cBus> device,
                                                          std::size_t size);

}  // namespace sorivane
