#include "platform/monitor/linux/ddc/i2c_bus.hpp"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sorivane {
namespace {

// Another DDC/CI client holds the adapter for one command and its rest at a time; a holder that keeps it longer
// than this is stuck, and the call fails rather than stop every monitor operation behind it. flock(2) locks
// belong to the open file, so two descriptors of this process exclude each other as another program does.
constexpr auto kLockPoll = std::chrono::milliseconds(10);
constexpr auto kLockWait = std::chrono::seconds(1);

std::unexpected<int> last_errno() { return std::unexpected(errno); }

}  // namespace

ErrnoResult<std::unique_ptr<I2cDevice>> I2cDevice::open(const std::string& path, Clock& clock) {
  const int descriptor = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (descriptor < 0) return last_errno();
  return std::unique_ptr<I2cDevice>(new I2cDevice(descriptor, clock));
}

I2cDevice::~I2cDevice() { ::close(descriptor_); }

ErrnoResult<void> I2cDevice::lock() {
  const auto deadline = clock_.now() + kLockWait;
  while (::flock(descriptor_, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    const auto now = clock_.now();
    if (error != EWOULDBLOCK || now >= deadline) return std::unexpected(error);
    clock_.sleep_for(std::min<Clock::Duration>(kLockPoll, deadline - now));
  }
  return {};
}

void I2cDevice::unlock() { ::flock(descriptor_, LOCK_UN); }

ErrnoResult<void> I2cDevice::talk_to(std::uint8_t address) {
  if (::ioctl(descriptor_, I2C_SLAVE, static_cast<unsigned long>(address)) < 0) return last_errno();
  return {};
}

ErrnoResult<void> I2cDevice::write(std::span<const std::uint8_t> bytes) {
  const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
  if (written < 0) return last_errno();
  if (static_cast<std::size_t>(written) != bytes.size()) return std::unexpected(EIO);
  return {};
}

ErrnoResult<std::vector<std::uint8_t>> I2cDevice::read(std::size_t count) {
  std::vector<std::uint8_t> bytes(count);
  const ssize_t got = ::read(descriptor_, bytes.data(), bytes.size());
  if (got < 0) return last_errno();
  bytes.resize(static_cast<std::size_t>(got));
  return bytes;
}

}  // namespace sorivane
