#pragma once
// What sits on one emulated I2C bus: the EDID EEPROM at 0x50 and the monitor's DDC/CI at 0x37. Each call
// is one transfer as i2c-dev passes it on; it answers as the bus would and says what it made of it.
#include <chrono>
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ddc_frame.hpp"
#include "machine_config.hpp"
#include "vcp_values.hpp"

namespace sorivane::emulation {

inline constexpr std::uint16_t kEdidAddress = 0x50;
inline constexpr std::uint16_t kDdcAddress = 0x37;

using TimePoint = std::chrono::steady_clock::time_point;

struct Outcome {
  int error = 0;  // the errno the transfer fails with; 0 when it went through
  nlohmann::ordered_json note = nlohmann::ordered_json::object();  // for the traffic log
  std::vector<std::string> violations;                             // what the monitor layer must never do
  // The transfer returns no sooner than this: a bus that waits out its timeout for an acknowledge.
  std::optional<TimePoint> not_before;
};

class EmulatedMonitor {
 public:
  using TimePoint = emulation::TimePoint;

  // Both must outlive the monitor.
  EmulatedMonitor(const BusConfig& config, VcpValues& values);

  Outcome write(std::uint16_t address, std::span<const std::uint8_t> bytes, TimePoint now);
  // Fills the whole buffer: the reply first, then zeros.
  Outcome read(std::uint16_t address, std::span<std::uint8_t> buffer, TimePoint now);

 private:
  struct Request;
  static const std::vector<Request>& requests();

  Outcome write_edid(std::span<const std::uint8_t> bytes);
  Outcome read_edid(std::span<std::uint8_t> buffer);
  Outcome write_ddc(std::span<const std::uint8_t> bytes, TimePoint now);
  Outcome read_ddc(std::span<std::uint8_t> buffer, TimePoint now);

  // Each answers the request's data (opcode first) into the outcome, leaving a reply where one is due.
  void get_vcp(std::span<const std::uint8_t> data, Outcome& outcome);
  void set_vcp(std::span<const std::uint8_t> data, Outcome& outcome);
  void capabilities(std::span<const std::uint8_t> data, Outcome& outcome);
  // The capabilities bytes a reply at `offset` carries: at most 32, none past the end.
  std::string capabilities_fragment(std::uint16_t offset) const;
  // A monitor whose string never ends: always endless_capabilities bytes, whatever the offset.
  std::string endless_fragment(std::uint16_t offset) const;

  void restart_retries();
  // Whether this transfer fails with fails_with: every one, or only the first failing_transfers.
  bool fails_now();

  const BusConfig& config_;
  VcpValues& values_;
  std::uint8_t edid_pointer_ = 0;
  // The framed reply to the last request, until it has been read.
  std::optional<Bytes> reply_;
  std::string reply_kind_;
  TimePoint requested_at_{};
  int null_replies_left_ = 0;
  int broken_replies_left_ = 0;
  // What the faults that pass count, in this process: the transfers failed so far, the Get VCP requests by code.
  int failed_transfers_ = 0;
  std::map<std::uint8_t, int> get_vcp_requests_;
};

}  // namespace sorivane::emulation
