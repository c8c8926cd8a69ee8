#include "traffic_log.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "real_libc.hpp"

namespace sorivane::emulation {
namespace {

double monotonic_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const double microseconds = std::round(static_cast<double>(now.tv_sec) * 1e6 + now.tv_nsec / 1e3);
  return microseconds / 1e3;
}

}  // namespace

void TrafficLog::record(int bus, std::optional<std::uint16_t> address, const char* op,
                        const nlohmann::ordered_json& details) const {
  nlohmann::ordered_json line{{"t_ms", monotonic_ms()},
                              {"pid", getpid()},
                              {"bus", bus},
                              {"addr", address ? nlohmann::ordered_json(*address) : nlohmann::ordered_json()},
                              {"op", op}};
  line.update(details);
  const std::string text = line.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  const RealLibc& libc = real_libc();
  const int fd = libc.open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    // A line that goes missing could hide a violation from a test: say so where the test's output shows it.
    std::fprintf(stderr, "sorivane i2c emulation: the traffic log %s cannot be opened: %s\n", path_.c_str(),
                 std::strerror(errno));
    return;
  }
  // One write of the whole line: O_APPEND keeps lines of concurrent writers whole.
  [[maybe_unused]] const ssize_t written = libc.write(fd, text.data(), text.size());
  libc.close(fd);
}

std::string hex_text(const std::uint8_t* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (std::size_t at = 0; at < count; ++at) {
    if (at > 0) text += ' ';
    text += kDigits[bytes[at] >> 4];
    text += kDigits[bytes[at] & 0x0F];
  }
  return text;
}

}  // namespace sorivane::emulation
