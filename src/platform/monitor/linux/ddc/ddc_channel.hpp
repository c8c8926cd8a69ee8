#pragma once
// DDC/CI exchanges with one monitor over its I2C adapter, with the waits the standard asks for and a few
// retries when a reply does not count. Failures carry an errno: the bus's own, EPROTO for a reply that never
// came right, EOPNOTSUPP for a VCP code the monitor says it does not have.
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>

#include "base/clock.hpp"
#include "platform/monitor/linux/ddc/ddc_frames.hpp"
#include "platform/monitor/linux/ddc/i2c_bus.hpp"

namespace sorivane {

namespace ddc_timing {
inline constexpr auto kReplyWait = std::chrono::milliseconds(40);
inline constexpr auto kCapabilitiesReplyWait = std::chrono::milliseconds(50);
inline constexpr auto kAfterSet = std::chrono::milliseconds(50);
inline constexpr auto kBetweenCommands = std::chrono::milliseconds(50);
inline constexpr int kAttempts = 3;
}  // namespace ddc_timing

// When each adapter may take its next command; kept across calls, since a call may follow another at once.
class BusSchedule {
 public:
  Clock::TimePoint ready_at(int bus) const;
  void set_ready_at(int bus, Clock::TimePoint when);

 private:
  mutable std::mutex mutex_;
  std::map<int, Clock::TimePoint> ready_;
};

class DdcChannel {
 public:
  DdcChannel(I2cBus& bus, int bus_number, BusSchedule& schedule, Clock& clock)
      : bus_(bus), bus_number_(bus_number), schedule_(schedule), clock_(clock) {}

  ErrnoResult<ddc::VcpValue> get_vcp(std::uint8_t code);
  // Returns once the monitor has had its time to apply the value.
  ErrnoResult<void> set_vcp(std::uint8_t code, std::uint16_t value);
  ErrnoResult<std::string> read_capabilities();

 private:
  void wait_for_bus();
  void rest_after_command();
  // One request and, after `wait`, one reply of at most `reply_size` bytes, under the adapter's lock.
  ErrnoResult<std::vector<std::uint8_t>> exchange(const std::vector<std::uint8_t>& request, Clock::Duration wait,
                                                  std::size_t reply_size);
  template <class T>
  using ReplyReader = std::function<std::expected<T, ddc::ReplyFault>(std::span<const std::uint8_t>)>;
  // The exchange again while its reply does not count, up to the attempts the timing allows.
  template <class T>
  ErrnoResult<T> with_retries(const std::vector<std::uint8_t>& request, Clock::Duration wait, std::size_t reply_size,
                              const ReplyReader<T>& read_reply);

  I2cBus& bus_;
  int bus_number_;
  BusSchedule& schedule_;
  Clock& clock_;
};

// The EDID at 0x50 of the adapter: one offset byte written, `size` bytes read.
ErrnoResult<std::vector<std::uint8_t>> read_edid_over_bus(I2cBus& bus, std::size_t size);

}  // namespace sorivane
