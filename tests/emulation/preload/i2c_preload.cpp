// The C library entries that a program (or the C library itself, for fortified calls) uses to open and
// talk to /dev/i2c-N, answered for the emulated buses and passed on untouched for everything else. The
// library also loads into WebKit's processes, so an ordinary descriptor costs one atomic load.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdarg>
#include <string_view>

#include "emulation.hpp"
#include "real_libc.hpp"

namespace {

using sorivane::emulation::Emulation;
using sorivane::emulation::FdTable;
using sorivane::emulation::inside_emulation;
using sorivane::emulation::kBusPathPrefix;
using sorivane::emulation::real_libc;

bool takes_mode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

std::optional<int> open_emulated(const char* path, int flags) {
  // Checked before the emulation is made, so that a process that never opens a bus never reads the config.
  if (path == nullptr || !std::string_view(path).starts_with(kBusPathPrefix) || inside_emulation()) {
    return std::nullopt;
  }
  Emulation* emulation = Emulation::get();
  return emulation ? emulation->open(path, flags) : std::nullopt;
}

// The emulation's answer for `fd`, or none for a descriptor it does not own.
template <class Call>
auto on_emulated_fd(Call call) -> decltype(call(*Emulation::get())) {
  if (FdTable::empty() || inside_emulation()) return std::nullopt;
  Emulation* emulation = Emulation::get();
  return emulation ? call(*emulation) : std::nullopt;
}

}  // namespace

#define SORIVANE_EXPORT extern "C" __attribute__((visibility("default")))

// The variadic mode is read only where the flags say there is one, as the C library does.
#define SORIVANE_MODE_ARGUMENT(flags, last) \
  mode_t mode = 0;                          \
  if (takes_mode(flags)) {                  \
    va_list arguments;                      \
    va_start(arguments, last);              \
    mode = va_arg(arguments, mode_t);       \
    va_end(arguments);                      \
  }

SORIVANE_EXPORT int open(const char* path, int flags, ...) {
  SORIVANE_MODE_ARGUMENT(flags, flags)
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().open(path, flags, mode);
}

SORIVANE_EXPORT int open64(const char* path, int flags, ...) {
  SORIVANE_MODE_ARGUMENT(flags, flags)
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().open64(path, flags, mode);
}

SORIVANE_EXPORT int openat(int directory, const char* path, int flags, ...) {
  SORIVANE_MODE_ARGUMENT(flags, flags)
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().openat(directory, path, flags, mode);
}

SORIVANE_EXPORT int openat64(int directory, const char* path, int flags, ...) {
  SORIVANE_MODE_ARGUMENT(flags, flags)
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().openat64(directory, path, flags, mode);
}

SORIVANE_EXPORT int __open_2(const char* path, int flags) {
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().open_2(path, flags);
}

SORIVANE_EXPORT int __open64_2(const char* path, int flags) {
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().open64_2(path, flags);
}

SORIVANE_EXPORT int __openat_2(int directory, const char* path, int flags) {
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().openat_2(directory, path, flags);
}

SORIVANE_EXPORT int __openat64_2(int directory, const char* path, int flags) {
  if (const auto fd = open_emulated(path, flags)) return *fd;
  return real_libc().openat64_2(directory, path, flags);
}

SORIVANE_EXPORT ssize_t read(int fd, void* buffer, size_t count) {
  if (const auto got = on_emulated_fd([&](Emulation& e) { return e.read(fd, buffer, count); })) return *got;
  return real_libc().read(fd, buffer, count);
}

SORIVANE_EXPORT ssize_t __read_chk(int fd, void* buffer, size_t count, size_t buffer_size) {
  if (count <= buffer_size) {
    if (const auto got = on_emulated_fd([&](Emulation& e) { return e.read(fd, buffer, count); })) return *got;
  }
  return real_libc().read_chk(fd, buffer, count, buffer_size);
}

SORIVANE_EXPORT ssize_t write(int fd, const void* buffer, size_t count) {
  if (const auto put = on_emulated_fd([&](Emulation& e) { return e.write(fd, buffer, count); })) return *put;
  return real_libc().write(fd, buffer, count);
}

SORIVANE_EXPORT int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list arguments;
  va_start(arguments, request);
  const unsigned long argument = va_arg(arguments, unsigned long);
  va_end(arguments);
  if (const auto result = on_emulated_fd([&](Emulation& e) { return e.ioctl(fd, request, argument); })) return *result;
  return real_libc().ioctl(fd, request, argument);
}

SORIVANE_EXPORT int flock(int fd, int operation) noexcept {
  if (const auto result = on_emulated_fd([&](Emulation& e) { return e.flock(fd, operation); })) return *result;
  return real_libc().flock(fd, operation);
}

SORIVANE_EXPORT int close(int fd) {
  if (const auto result = on_emulated_fd([&](Emulation& e) { return e.close(fd); })) return *result;
  return real_libc().close(fd);
}
