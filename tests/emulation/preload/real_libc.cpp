#include "real_libc.hpp"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>

namespace sorivane::emulation {
namespace {

template <class Function>
void find(Function& slot, const char* name) {
  slot = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
  if (slot == nullptr) {
    // Nothing sensible can go on without the C library; say which entry is missing and stop.
    // stdio writes through the C library's inner calls, never through the entries taken over here.
    std::fprintf(stderr, "sorivane i2c emulation: the C library has no %s\n", name);
    _exit(127);
  }
}

RealLibc resolve() {
  RealLibc libc{};
  find(libc.open, "open");
  find(libc.open64, "open64");
  find(libc.openat, "openat");
  find(libc.openat64, "openat64");
  find(libc.open_2, "__open_2");
  find(libc.open64_2, "__open64_2");
  find(libc.openat_2, "__openat_2");
  find(libc.openat64_2, "__openat64_2");
  find(libc.read, "read");
  find(libc.read_chk, "__read_chk");
  find(libc.write, "write");
  find(libc.ioctl, "ioctl");
  find(libc.flock, "flock");
  find(libc.close, "close");
  return libc;
}

}  // namespace

const RealLibc& real_libc() {
  static const RealLibc libc = resolve();
  return libc;
}

}  // namespace sorivane::emulation
