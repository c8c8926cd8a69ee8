#include "platform/monitor/linux/display/output_pairing.hpp"

#include <algorithm>

#include "platform/monitor/linux/display/connector_kinds.hpp"

namespace sorivane {
namespace {

std::vector<std::size_t> showing(std::span<const EdidHolder> holders, const std::vector<std::uint8_t>& edid) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < holders.size(); ++i) {
    if (holders[i].edid == edid) found.push_back(i);
  }
  return found;
}

std::optional<std::size_t> partner_of(const EdidHolder& output, std::span<const EdidHolder> outputs,
                                      std::span<const EdidHolder> candidates) {
  if (output.edid.empty()) return std::nullopt;
  const auto matches = showing(candidates, output.edid);
  if (matches.size() == 1 && showing(outputs, output.edid).size() == 1) return matches.front();
  std::vector<std::size_t> named;
  std::ranges::copy_if(matches, std::back_inserter(named), [&](std::size_t i) {
    return !candidates[i].name.empty() && names_one_connector(output.name, candidates[i].name);
  });
  if (named.size() == 1) return named.front();
  return std::nullopt;
}

}  // namespace

std::vector<std::optional<std::size_t>> pair_by_edid(std::span<const EdidHolder> outputs,
                                                     std::span<const EdidHolder> candidates) {
  std::vector<std::optional<std::size_t>> partners;
  for (const EdidHolder& output : outputs) partners.push_back(partner_of(output, outputs, candidates));
  return partners;
}

}  // namespace sorivane
