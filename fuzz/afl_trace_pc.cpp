// GCC instruments every basic block with a call to __sanitizer_cov_trace_pc; AFL++'s runtime turns a block
// id into an edge of its coverage map. The id is the caller's address folded into the map's 64 KiB.
#include <cstdint>

extern "C" void __afl_trace(std::uint32_t block);

extern "C" __attribute__((no_sanitize_coverage)) void __sanitizer_cov_trace_pc() {
  const auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
  __afl_trace(static_cast<std::uint32_t>((pc ^ (pc >> 16)) & 0xffffu));
}
