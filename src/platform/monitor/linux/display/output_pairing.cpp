/*
 * Matches X outputs to kernel connectors by index, giving up where more than one candidate
 * remains. pair_outputs asks partner_of about one output at a time; that tries connector id, then
 * EDID, then name, and a step that finds zero or several connectors falls through to the next. No
 * state is kept between calls.
 */
#include "platform/monitor/linux/display/output_pairing.hpp"

#include <algorithm>

#include "platform/monitor/linux/display/connector_kinds.hpp"

namespace sorivane {
namespace {

// The RandR provider of the X server's modesetting driver bears the driver's name.
constexpr std::string_view kModesetting = "modesetting";

template <class Items, class Test>
std::vector<std::size_t> indices_where(const Items& items, Test test) {
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (test(items[i])) found.push_back(i);
  }
  return found;
}

std::optional<std::size_t> only(const std::vector<std::size_t>& found) {
  return found.size() == 1 ? std::optional(found.front()) : std::nullopt;
}

std::optional<std::size_t> partner_of(const PairingOutput& output, std::span<const PairingOutput> outputs,
                                      std::span<const DrmConnector> connectors) {
  // Without an EDID there is nothing to confirm a match, even where the connector id is known.
  if (output.edid.empty()) return std::nullopt;
  const auto same_edid = [&](const auto& other) { return other.edid == output.edid; };
  const auto showing = indices_where(connectors, same_edid);
  if (output.connector_id) {
    const auto by_id = only(indices_where(connectors, [&](const DrmConnector& c) {
      // Kernel object ids are numbered per card, so two cards may share one; the EDID has to agree
      // as well.
      return c.connector_id == output.connector_id && c.edid == output.edid;
    }));
    if (by_id) return by_id;
  }
  // The count includes the output itself, so 1 means no other output shows this EDID. With two,
  // both would claim the same connector.
  if (indices_where(outputs, same_edid).size() == 1) {
    if (const auto by_edid = only(showing)) return by_edid;
  }
  if (!output.named_as_kernel) return std::nullopt;
  std::vector<std::size_t> named;
  // With one EDID on card0-DP-1 and card0-DP-2, showing is {0, 1} and the name picks one of them.
  std::ranges::copy_if(showing, std::back_inserter(named),
                       [&](std::size_t i) { return names_one_connector(output.name, connectors[i].name); });
  return only(named);
}

}  // namespace

bool names_outputs_as_kernel(std::string_view provider) { return provider == kModesetting; }

std::vector<std::optional<std::size_t>> pair_outputs(std::span<const PairingOutput> outputs,
                                                     std::span<const DrmConnector> connectors) {
  std::vector<std::optional<std::size_t>> partners;
  for (const PairingOutput& output : outputs) partners.push_back(partner_of(output, outputs, connectors));
  return partners;
}

}  // namespace sorivane
