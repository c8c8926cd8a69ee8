#pragma once
// The live VCP values of every emulated monitor in one JSON file, {"5": {"10": 60, "14": 5}} (bus, then VCP
// code in hex), read and written under an exclusive flock at each use so that a restarted program, another
// process and a test outside all see one monitor.
#include <string>

#include "vcp_values.hpp"

namespace sorivane::emulation {

class StateFile final : public VcpValues {
 public:
  StateFile(std::string path, int bus) : path_(std::move(path)), bus_(bus) {}

  Result<std::optional<std::uint16_t>> current(std::uint8_t code) override;
  Status store(std::uint8_t code, std::uint16_t value) override;

 private:
  std::string no_bus_object() const;

  std::string path_;
  int bus_;
};

}  // namespace sorivane::emulation
