#pragma once
// Where a monitor keeps its live VCP values: the state file in the emulation, memory in tests.
#include <cstdint>
#include <optional>

#include "base/result.hpp"

namespace sorivane::emulation {

class VcpValues {
 public:
  virtual ~VcpValues() = default;
  // None while nobody has stored a value for the code.
  virtual Result<std::optional<std::uint16_t>> current(std::uint8_t code) = 0;
  virtual Status store(std::uint8_t code, std::uint16_t value) = 0;
};

}  // namespace sorivane::emulation
