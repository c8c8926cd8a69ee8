#pragma once
// One I2C adapter, opened through the kernel's i2c-dev interface (/dev/i2c-N). Failures carry the errno.
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "base/clock.hpp"

namespace sorivane {

template <class T>
using ErrnoResult = std::expected<T, int>;

class I2cBus {
 public:
  virtual ~I2cBus() = default;
  // The adapter's lock, which other DDC/CI clients take too, so that they are not interleaved with this one.
  // Fails with EWOULDBLOCK when another holder keeps it for a second.
  virtual ErrnoResult<void> lock() = 0;
  virtual void unlock() = 0;
  // The device the next writes and reads go to; an address a kernel driver has claimed is refused (EBUSY).
  virtual ErrnoResult<void> talk_to(std::uint8_t address) = 0;
  virtual ErrnoResult<void> write(std::span<const std::uint8_t> bytes) = 0;
  virtual ErrnoResult<std::vector<std::uint8_t>> read(std::size_t count) = 0;
};

// The real adapter; the descriptor is opened close-on-exec and closed with the object.
class I2cDevice final : public I2cBus {
 public:
  static ErrnoResult<std::unique_ptr<I2cDevice>> open(const std::string& path, Clock& clock);
  ~I2cDevice() override;
  I2cDevice(const I2cDevice&) = delete;
  I2cDevice& operator=(const I2cDevice&) = delete;

  ErrnoResult<void> lock() override;
  void unlock() override;
  ErrnoResult<void> talk_to(std::uint8_t address) override;
  ErrnoResult<void> write(std::span<const std::uint8_t> bytes) override;
  ErrnoResult<std::vector<std::uint8_t>> read(std::size_t count) override;

 private:
  I2cDevice(int descriptor, Clock& clock) : descriptor_(descriptor), clock_(clock) {}
  int descriptor_;
  Clock& clock_;
};

}  // namespace sorivane
