#include "emulation.hpp"

#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "real_libc.hpp"

namespace sorivane::emulation {
namespace {

using Json = nlohmann::ordered_json;

// The top of the 7-bit address range: 0x7F is accepted by the slave requests and 0x80 gets EINVAL.
constexpr unsigned long kHighestAddress = 0x7F;

// One flag per thread, so one thread's work in here does not exempt the calls of others. The
// initial-exec model reads it at a fixed offset from the thread pointer, with no lookup call that
// might allocate memory.
thread_local bool t_inside __attribute__((tls_model("initial-exec"))) = false;

// Marks this thread as inside the emulation for the scope, so its own file calls bypass it.
class Inside {
 public:
  // Keeps the previous value rather than assuming false, so a nested scope does not clear the flag
  // while the outer one still needs it.
  Inside() : was_(std::exchange(t_inside, true)) {}
  ~Inside() { t_inside = was_; }
  Inside(const Inside&) = delete;
  Inside& operator=(const Inside&) = delete;

 private:
  bool was_;
};

// Accepts the prefix followed by nothing but a plain decimal number: "5" after the prefix gives 5,
// while "", "5x" and a number too large for int give nullopt. `path` must not be null.
std::optional<int> bus_number(const char* path) {
  const std::string_view text(path);
  if (!text.starts_with(kBusPathPrefix)) return std::nullopt;
  const std::string_view digits = text.substr(kBusPathPrefix.size());
  int number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The kernel names buses without leading zeros; "/dev/i2c-05" is some other file.
  const bool plain = !digits.empty() && (digits[0] != '0' || digits.size() == 1);
  if (!plain || error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return number;
}

// strerrorname_np gives null for a number it does not know, which is then written in decimal.
std::string errno_name(int error) {
  if (error == 0) return "ok";
  const char* name = strerrorname_np(error);
  return name ? name : std::to_string(error);
}

// Spells open flags for the log: O_RDWR | O_CLOEXEC becomes "O_RDWR|O_CLOEXEC".
std::string flag_names(int flags) {
  static constexpr std::pair<int, const char*> kAccess[] = {
      {O_RDONLY, "O_RDONLY"}, {O_WRONLY, "O_WRONLY"}, {O_RDWR, "O_RDWR"}};
  static constexpr std::pair<int, const char*> kFlags[] = {
      {O_CLOEXEC, "O_CLOEXEC"}, {O_NONBLOCK, "O_NONBLOCK"}, {O_NOCTTY, "O_NOCTTY"}, {O_CREAT, "O_CREAT"},
      {O_EXCL, "O_EXCL"},       {O_TRUNC, "O_TRUNC"},       {O_APPEND, "O_APPEND"}, {O_SYNC, "O_SYNC"}};
  std::string text = "O_ACCMODE?";
  for (const auto& [mode, name] : kAccess) {
    // The access mode is a small number, not a set of bits: O_RDONLY is 0, so a bit test could
    // never find it. A value equal to none of the three keeps the "O_ACCMODE?" text.
    if ((flags & O_ACCMODE) == mode) text = name;
  }
  int rest = flags & ~O_ACCMODE;
  for (const auto& [flag, name] : kFlags) {
    // Compares the whole mask because O_SYNC has more than one bit; O_DSYNC alone shares a bit
    // with it and must not be logged as O_SYNC.
    if ((rest & flag) == flag) {
      text += std::string("|") + name;
      rest &= ~flag;
    }
  }
  if (rest != 0) text += "|0" + std::to_string(rest);
  return text;
}

// LOCK_EX | LOCK_NB becomes "LOCK_EX|LOCK_NB"; an operation with none of the four bits is written
// as a number.
std::string lock_names(int operation) {
  static constexpr std::pair<int, const char*> kOperations[] = {
      {LOCK_SH, "LOCK_SH"}, {LOCK_EX, "LOCK_EX"}, {LOCK_UN, "LOCK_UN"}, {LOCK_NB, "LOCK_NB"}};
  std::string text;
  for (const auto& [bit, name] : kOperations) {
    if ((operation & bit) != 0) text += (text.empty() ? "" : "|") + std::string(name);
  }
  return text.empty() ? std::to_string(operation) : text;
}

std::string request_name(unsigned long request) {
  static constexpr std::pair<unsigned long, const char*> kNames[] = {
      {I2C_SLAVE, "I2C_SLAVE"}, {I2C_SLAVE_FORCE, "I2C_SLAVE_FORCE"}, {I2C_FUNCS, "I2C_FUNCS"}, {I2C_RDWR, "I2C_RDWR"}};
  for (const auto& [code, name] : kNames) {
    if (code == request) return name;
  }
  // Room enough for any value: "0x", at most 16 digits and the terminator make 19 characters.
  char unknown[32];
  std::snprintf(unknown, sizeof unknown, "0x%04lX", request);
  return unknown;
}

// Reads through the real C library and returns all or nothing: an error halfway drops the part
// already read. An empty file gives an empty text, not nullopt.
std::optional<std::string> read_file(const char* path) {
  const RealLibc& libc = real_libc();
  const int fd = libc.open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string text;
  char chunk[4096];
  ssize_t got = 0;
  while ((got = libc.read(fd, chunk, sizeof chunk)) > 0) text.append(chunk, got);
  // Closed before the result is judged, so the failing path does not leak the descriptor.
  libc.close(fd);
  if (got < 0) return std::nullopt;
  return text;
}

// An unreadable file and a text that does not parse both come back as a failure, which the
// constructor keeps in config_.
Result<MachineConfig> load_config(const char* path) {
  const auto text = read_file(path);
  if (!text) return fail(std::string("the emulation config ") + path + " cannot be read: " + std::strerror(errno));
  return parse_machine_config(*text);
}

// Returns `result` with errno set to `error` when it is the failure -1, as the C library does.
template <class T>
T with_errno(T result, int error) {
  // Called after the logging and other library calls, which could change errno; a successful
  // result leaves errno alone.
  if (result < 0) errno = error;
  return result;
}

}  // namespace

bool inside_emulation() { return t_inside; }

// Builds the instance on the first call and keeps the outcome, null included, so setting the
// variable later has no effect. Concurrent first callers wait for the one that is building.
Emulation* Emulation::get() {
  static Emulation* const emulation = []() -> Emulation* {
    // Set before the config is read: entering get() again on this thread while the static is still
    // being initialised would be undefined.
    const Inside inside;
    const char* path = std::getenv("SORIVANE_I2C_EMULATION");
    if (path == nullptr || *path == '\0') return nullptr;
    // Never deleted, because the fork handlers registered below use the instance at any later
    // fork.
    auto* made = new Emulation(load_config(path));
    // A child forked while another thread held the lock would wait for it forever.
    pthread_atfork([] { get()->mutex_.lock(); }, [] { get()->mutex_.unlock(); }, [] { get()->mutex_.unlock(); });
    return made;
  }();
  return emulation;
}

// After a failed config, log_ stays unset and buses_ stays empty. open() answers EIO before it
// reaches open_bus, which relies on both.
Emulation::Emulation(Result<MachineConfig> config) : config_(std::move(config)) {
  if (!config_) {
    std::fprintf(stderr, "sorivane i2c emulation: %s; every emulated bus fails to open with EIO\n",
                 config_.error().c_str());
    return;
  }
  log_.emplace(config_->log_path);
  for (const auto& [number, bus] : config_->buses) {
    buses_.emplace(number, std::make_unique<Bus>(bus, config_->state_path, number));
  }
}

// nullopt means the path is not emulated, while -1 is an emulated failure.
std::optional<int> Emulation::open(const char* path, int flags) {
  const auto number = bus_number(path);
  if (!number) return std::nullopt;
  const Inside inside;
  const std::lock_guard lock(mutex_);
  // Tested before the bus list, which is empty after a failed config; the other way round every
  // bus would pass as not emulated.
  if (!config_) return with_errno(-1, EIO);
  if (!buses_.contains(*number)) return std::nullopt;
  return open_bus(*number, flags);
}

// Needs mutex_ held and a number present in buses_, both of which open() sees to. Every way out
// logs the open with its result.
int Emulation::open_bus(int number, int flags) {
  const Bus& bus = *buses_.at(number);
  const std::string path = std::string(kBusPathPrefix) + std::to_string(number);
  const bool cloexec = (flags & O_CLOEXEC) != 0;
  Json details{{"path", path}, {"flags", flag_names(flags)}, {"cloexec", cloexec}};
  // A violation is only noted in the log; the open goes on and can still succeed.
  if (bus.config.kind != BusKind::display) {
    log_->record(number, std::nullopt, "violation",
                 {{"what", "open of " + path + ", which is no display adapter: kind " + bus_kind_name(bus.config.kind) +
                               ", serving " + bus_kind_serves(bus.config.kind)}});
  }
  // Denied becomes EACCES and absent ENOENT; any other access setting falls through to a real
  // descriptor.
  static constexpr std::pair<Access, int> kRefusals[] = {{Access::denied, EACCES}, {Access::absent, ENOENT}};
  for (const auto& [access, error] : kRefusals) {
    if (bus.config.access == access) {
      details["result"] = errno_name(error);
      log_->record(number, std::nullopt, "open", details);
      return with_errno(-1, error);
    }
  }
  const std::string name = "emulated-i2c-" + std::to_string(number);
  // The memfd reserves a genuine descriptor number from the kernel, so it cannot clash with the
  // program's other files. Bus data does not pass through it; reads and writes go to the monitor.
  const int fd = memfd_create(name.c_str(), cloexec ? MFD_CLOEXEC : 0);
  // Saved at once, since the calls that follow may overwrite errno.
  const int error = errno;
  struct stat identity {};
  if (fd >= 0) fstat(fd, &identity);
  details["result"] = errno_name(fd >= 0 ? 0 : error);
  details["fd"] = fd;
  log_->record(number, std::nullopt, "open", details);
  if (fd < 0) return with_errno(-1, error);
  EmulatedFd entry;
  entry.bus = number;
  entry.cloexec = cloexec;
  // Device and inode identify this very memfd, whereas the number alone may later belong to
  // another file.
  entry.device = identity.st_dev;
  entry.inode = identity.st_ino;
  fds_.add(fd, entry);
  return fd;
}

// Finds the descriptor and runs `call` on it under the lock. The entry pointer is good only while
// the lock is held, so `call` must not keep it. A failure that is due later is handed out through
// `late`.
template <class Call>
std::optional<ssize_t> Emulation::exchange(int fd, Call call) {
  const Inside inside;
  Late late;
  ssize_t result = 0;
  {
    const std::lock_guard lock(mutex_);
    EmulatedFd* entry = fds_.find(fd);
    if (entry == nullptr) return std::nullopt;
    result = call(*entry, late);
  }
  // By now the lock is released, so waiting out a late failure does not hold up calls on other
  // descriptors.
  return late ? settle(*late) : result;
}

// Carries one message to the monitor and logs it; the caller holds mutex_. Returns the count or
// -1. If `late` is set, neither errno nor the transfer's own log line is done yet, and settle()
// must finish both.
ssize_t Emulation::transfer(const EmulatedFd& entry, std::uint16_t address, std::uint8_t* bytes, std::size_t count,
                            bool reading, const char* via, Late& late) {
  EmulatedMonitor& monitor = buses_.at(entry.bus)->monitor;
  const auto now = std::chrono::steady_clock::now();
  const Outcome outcome =
      reading ? monitor.read(address, {bytes, count}, now) : monitor.write(address, {bytes, count}, now);
  Json details{{"count", count}};
  // A write's bytes are known even when it fails, but a failed read has put nothing meaningful in
  // the buffer.
  if (!reading || outcome.error == 0) details["bytes"] = hex_text(bytes, count);
  details["result"] = errno_name(outcome.error);
  if (via != nullptr) details["via"] = via;
  // Merged last, so a note with the same key replaces the value set above.
  details.update(outcome.note);
  const char* op = reading ? "read" : "write";
  if (outcome.not_before) {
    // Its own line comes when it fails; this one shows that the wait has begun.
    log_->record(entry.bus, address, "nack_wait",
                 {{"transfer", op}, {"nack_ms", buses_.at(entry.bus)->config.nack_ms}});
    late = LateFailure{*outcome.not_before, entry.bus, address, op, std::move(details), outcome.error};
  } else {
    log_->record(entry.bus, address, op, details);
  }
  // Violations are logged straight away, even when the failure itself is still to come.
  for (const std::string& violation : outcome.violations) {
    log_->record(entry.bus, address, "violation", {{"what", violation}});
  }
  if (late) return -1;
  return with_errno(outcome.error == 0 ? static_cast<ssize_t>(count) : -1, outcome.error);
}

// Call without mutex_. It sleeps until a point in time, not for a duration, so time already spent
// since the transfer is not added to the wait.
ssize_t Emulation::settle(const LateFailure& late) const {
  std::this_thread::sleep_until(late.at);
  log_->record(late.bus, late.address, late.op, late.details);
  return with_errno(ssize_t{-1}, late.error);
}

std::optional<ssize_t> Emulation::read(int fd, void* buffer, std::size_t count) {
  return exchange(fd, [&](EmulatedFd& entry, Late& late) {
    // Without an earlier I2C_SLAVE the descriptor has no address, and the transfer goes to address
    // 0.
    return transfer(entry, entry.address.value_or(0), static_cast<std::uint8_t*>(buffer), count, true, nullptr, late);
  });
}

std::optional<ssize_t> Emulation::write(int fd, const void* buffer, std::size_t count) {
  // The monitor only reads a write's bytes.
  auto* bytes = const_cast<std::uint8_t*>(static_cast<const std::uint8_t*>(buffer));
  return exchange(fd, [&](EmulatedFd& entry, Late& late) {
    return transfer(entry, entry.address.value_or(0), bytes, count, false, nullptr, late);
  });
}

// Each message carries its own address, so the one set by I2C_SLAVE is neither used nor changed.
// Messages run in order until one fails: if the second of three fails, the third is not sent and
// the result is -1, not 1. With no messages the result is 0.
int Emulation::i2c_rdwr(EmulatedFd& entry, unsigned long argument, Late& late) {
  // Its messages follow as lines of their own.
  log_->record(entry.bus, entry.address, "ioctl", {{"request", request_name(I2C_RDWR)}});
  const auto* transfers = reinterpret_cast<const i2c_rdwr_ioctl_data*>(argument);
  if (transfers == nullptr || transfers->msgs == nullptr) return with_errno(-1, EFAULT);
  if (transfers->nmsgs > I2C_RDWR_IOCTL_MAX_MSGS) return with_errno(-1, EINVAL);
  for (std::uint32_t at = 0; at < transfers->nmsgs; ++at) {
    const i2c_msg& message = transfers->msgs[at];
    const bool reading = (message.flags & I2C_M_RD) != 0;
    if (transfer(entry, message.addr, message.buf, message.len, reading, "I2C_RDWR", late) < 0) return -1;
  }
  return static_cast<int>(transfers->nmsgs);
}

// Handles every request but I2C_RDWR. A refused address leaves the former one in force, and
// I2C_SLAVE_FORCE skips the bound check but not the range check.
int Emulation::control(EmulatedFd& entry, unsigned long request, unsigned long argument) {
  Json details{{"request", request_name(request)}};
  int error = 0;
  switch (request) {
    case I2C_SLAVE:
    case I2C_SLAVE_FORCE:
      details["arg"] = argument;
      if (argument > kHighestAddress) {
        error = EINVAL;
      } else if (request == I2C_SLAVE && buses_.at(entry.bus)->config.bound.contains(argument)) {
        // i2c-dev's i2cdev_check_addr: an address a driver has bound is refused unless forced.
        error = EBUSY;
      } else {
        entry.address = static_cast<std::uint16_t>(argument);
      }
      break;
    // Only plain I2C transfers are announced, in line with the default branch, where SMBus
    // requests end as ENOTTY.
    case I2C_FUNCS:
      *reinterpret_cast<unsigned long*>(argument) = I2C_FUNC_I2C;
      break;
    default:
      error = ENOTTY;
  }
  details["result"] = errno_name(error);
  // Logged after the switch, so a successful I2C_SLAVE shows the new address and a refused one the
  // old.
  log_->record(entry.bus, entry.address, "ioctl", details);
  // Noted even when the forced address was out of range and refused.
  if (request == I2C_SLAVE_FORCE) log_->record(entry.bus, entry.address, "violation", {{"what", "I2C_SLAVE_FORCE"}});
  return with_errno(error == 0 ? 0 : -1, error);
}

std::optional<int> Emulation::ioctl(int fd, unsigned long request, unsigned long argument) {
  const auto result = exchange(fd, [&](EmulatedFd& entry, Late& late) {
    return request == I2C_RDWR ? i2c_rdwr(entry, argument, late) : control(entry, request, argument);
  });
  if (!result) return std::nullopt;
  // Loses nothing: both handlers return int, and a late failure settles as -1.
  return static_cast<int>(*result);
}

// Opens the bus's lock file on first use and keeps it in the entry; the caller holds mutex_. Each
// open makes its own memfd, so locking that would exclude nobody, whereas a file named after the
// bus, such as state_path + ".i2c-5.lock", is shared by every process using the same state path.
int Emulation::lock_file_for(EmulatedFd& entry) {
  if (entry.lock_fd < 0) {
    const std::string path = config_->state_path + ".i2c-" + std::to_string(entry.bus) + ".lock";
    // Follows the device descriptor's close-on-exec setting, so both survive an exec or neither
    // does. A failed open leaves a negative value, and the next flock tries again.
    entry.lock_fd = real_libc().open(path.c_str(), O_RDWR | O_CREAT | (entry.cloexec ? O_CLOEXEC : 0), 0644);
  }
  return entry.lock_fd;
}

std::optional<int> Emulation::flock(int fd, int operation) {
  const Inside inside;
  std::unique_lock lock(mutex_);
  EmulatedFd* entry = fds_.find(fd);
  if (entry == nullptr) return std::nullopt;
  // Copied because another thread may close the descriptor once the lock is released, after which
  // `entry` must not be used.
  const int bus = entry->bus;
  const auto address = entry->address;
  const int lock_fd = lock_file_for(*entry);
  if (lock_fd < 0) return with_errno(-1, EIO);
  // A wait for another process's lock must not hold up this process's other emulated calls.
  lock.unlock();
  const int result = real_libc().flock(lock_fd, operation);
  const int error = result < 0 ? errno : 0;
  log_->record(bus, address, "flock", {{"operation", lock_names(operation)}, {"result", errno_name(error)}});
  return with_errno(result, error);
}

std::optional<int> Emulation::close(int fd) {
  const Inside inside;
  const std::lock_guard lock(mutex_);
  if (fds_.find(fd) == nullptr) return std::nullopt;
  // Removed before the real close, since the kernel may hand the number out again at once and the
  // new file must not be taken for this bus. The copy keeps what the log line needs.
  const EmulatedFd entry = *fds_.remove(fd);
  // This also drops a lock still held through the file, unless a forked process shares the
  // descriptor.
  if (entry.lock_fd >= 0) real_libc().close(entry.lock_fd);
  const int result = real_libc().close(fd);
  const int error = result < 0 ? errno : 0;
  log_->record(entry.bus, entry.address, "close", {{"result", errno_name(error)}});
  // The entry is gone even if the real close failed, so a second close of the number gives
  // nullopt.
  return with_errno(result, error);
}

}  // namespace sorivane::emulation
