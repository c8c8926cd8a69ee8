#pragma once
// Which kernel connector or I2C adapter drives which X output, told by the EDID both show. Two monitors of one
// model show the same EDID; they are told apart by connector name where the names tell, and otherwise get no
// partner: a guess could write to the wrong screen.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sorivane {

struct EdidHolder {
  std::string name;  // the output's or connector's name; empty for an adapter, which has none
  std::vector<std::uint8_t> edid;
};

// For each output, the index of its partner among the candidates, or nothing.
std::vector<std::optional<std::size_t>> pair_by_edid(std::span<const EdidHolder> outputs,
                                                     std::span<const EdidHolder> candidates);

}  // namespace sorivane
