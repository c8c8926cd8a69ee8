#pragma once
// The C library's own entry points behind the ones this library takes over, found once with RTLD_NEXT.
#include <sys/types.h>

#include <cstddef>

namespace sorivane::emulation {

struct RealLibc {
  int (*open)(const char* path, int flags, ...);
  int (*open64)(const char* path, int flags, ...);
  int (*openat)(int directory, const char* path, int flags, ...);
  int (*openat64)(int directory, const char* path, int flags, ...);
  int (*open_2)(const char* path, int flags);
  int (*open64_2)(const char* path, int flags);
  int (*openat_2)(int directory, const char* path, int flags);
  int (*openat64_2)(int directory, const char* path, int flags);
  ssize_t (*read)(int fd, void* buffer, std::size_t count);
  ssize_t (*read_chk)(int fd, void* buffer, std::size_t count, std::size_t buffer_size);
  ssize_t (*write)(int fd, const void* buffer, std::size_t count);
  int (*ioctl)(int fd, unsigned long request, ...);
  int (*flock)(int fd, int operation);
  int (*close)(int fd);
};

const RealLibc& real_libc();

}  // namespace sorivane::emulation
