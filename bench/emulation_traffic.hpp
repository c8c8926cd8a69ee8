#pragma once
// The traffic log of the emulated machine this process runs in (tests/emulation/README.md): a JSON line for
// every transfer its monitors saw, in the file that the emulation config (SORIVANE_I2C_EMULATION) names. It
// shows what went over the wire, which no counter in the program could prove.
#include <cstdint>
#include <filesystem>
#include <string_view>

#include "base/result.hpp"
#include "bench_monitors.hpp"

namespace sorivane::bench {

class EmulationTrafficLog {
 public:
  // The log of this process's emulated machine, or why there is none.
  static Result<EmulationTrafficLog> of_this_machine();

  // Forgets the lines so far.
  void skip_to_end();
  // The DDC/CI commands (Get VCP, Set VCP and capabilities requests at 0x37) and the EDID transfers of the
  // lines written since the last call.
  Result<WireTraffic> read_new();

 private:
  explicit EmulationTrafficLog(std::filesystem::path path) : path_(std::move(path)) {}

  std::filesystem::path path_;
  std::uintmax_t offset_ = 0;
};

// What one line of the log adds to the traffic; a line that is no JSON object is an error.
Status add_log_line(std::string_view line, WireTraffic& traffic);

}  // namespace sorivane::bench
