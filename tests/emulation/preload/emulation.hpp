#pragma once
// The emulated machine inside one process: the buses of the config, the descriptors opened on them and the
// traffic log. Every call answers an entry of the C library for an emulated bus, or returns none when the
// path or descriptor is not one, so that the caller passes it on to the C library.
#include <sys/types.h>

#include <cstddef>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "fd_table.hpp"
#include "responder/emulated_monitor.hpp"
#include "responder/machine_config.hpp"
#include "responder/state_file.hpp"
#include "traffic_log.hpp"

namespace sorivane::emulation {

// Every path the emulation may answer for starts with this.
inline constexpr std::string_view kBusPathPrefix = "/dev/i2c-";

class Emulation {
 public:
  // Made on first use from the file SORIVANE_I2C_EMULATION names; none when it is unset.
  static Emulation* get();

  std::optional<int> open(const char* path, int flags);
  std::optional<ssize_t> read(int fd, void* buffer, std::size_t count);
  std::optional<ssize_t> write(int fd, const void* buffer, std::size_t count);
  std::optional<int> ioctl(int fd, unsigned long request, unsigned long argument);
  std::optional<int> flock(int fd, int operation);
  std::optional<int> close(int fd);

 private:
  struct Bus {
    Bus(BusConfig bus_config, const std::string& state_path, int number)
        : config(std::move(bus_config)), values(state_path, number), monitor(config, values) {}
    BusConfig config;
    StateFile values;
    EmulatedMonitor monitor;
  };

  // A transfer that fails only when the bus's acknowledge timeout has run out: waited for and logged once
  // the lock is released, so that the process's other threads go on with their calls meanwhile.
  struct LateFailure {
    TimePoint at;
    int bus;
    std::uint16_t address;
    const char* op;
    nlohmann::ordered_json details;
    int error;
  };
  using Late = std::optional<LateFailure>;

  explicit Emulation(Result<MachineConfig> config);

  int open_bus(int number, int flags);
  // Runs `call(entry, late)` for the emulated `fd` under the lock, then waits out a late failure without it.
  template <class Call>
  std::optional<ssize_t> exchange(int fd, Call call);
  ssize_t transfer(const EmulatedFd& entry, std::uint16_t address, std::uint8_t* bytes, std::size_t count, bool reading,
                   const char* via, Late& late);
  int i2c_rdwr(EmulatedFd& entry, unsigned long argument, Late& late);
  int control(EmulatedFd& entry, unsigned long request, unsigned long argument);
  ssize_t settle(const LateFailure& late) const;
  int lock_file_for(EmulatedFd& entry);

  Result<MachineConfig> config_;
  std::map<int, std::unique_ptr<Bus>> buses_;
  std::optional<TrafficLog> log_;
  FdTable fds_;
  std::mutex mutex_;
};

// True while this thread runs the emulation's own code, whose file calls go straight to the C library.
bool inside_emulation();

}  // namespace sorivane::emulation
