#pragma once
// The descriptors this library has handed out for emulated buses. Each is a real memfd, so that a leaked
// one shows in /proc/PID/fd and the kernel picks a number no other file has.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <optional>

namespace sorivane::emulation {

struct EmulatedFd {
  int bus = 0;
  std::optional<std::uint16_t> address;  // set by I2C_SLAVE
  bool cloexec = false;
  int lock_fd = -1;  // the bus's lock file, opened at the first flock
  // The memfd's identity: a number closed behind this library's back (close_range, dup2) and reused for
  // another file is no longer emulated.
  dev_t device = 0;
  ino_t inode = 0;
};

class FdTable {
 public:
  void add(int fd, EmulatedFd entry);
  // The entry while `fd` still is the memfd it was made for.
  EmulatedFd* find(int fd);
  std::optional<EmulatedFd> remove(int fd);

  // Read without a lock on every call of the entries taken over: zero lets ordinary descriptors through at
  // the cost of one load.
  static bool empty() { return count_.load(std::memory_order_acquire) == 0; }

 private:
  std::map<int, EmulatedFd> entries_;
  static inline std::atomic<int> count_{0};
};

}  // namespace sorivane::emulation
