/*
 * Connector names are sorted into technology codes by cutting off the trailing number and matching
 * the rest against a prefix table. Kernel and X names are compared by dropping the card part and
 * allowing for one HDMI spelling difference.
 */
#include "platform/monitor/linux/display/connector_kinds.hpp"

#include <array>
#include <utility>

namespace sorivane {
namespace {

constexpr std::uint32_t kVga = 0, kDvi = 4, kHdmi = 5, kLvds = 6, kDisplayPort = 10, kEmbeddedDisplayPort = 11,
                        kVirtual = 17, kInternal = 0x80000000;

// By name prefix; case matters, so "eDP" and "DP" stay apart.
constexpr std::array<std::pair<std::string_view, std::uint32_t>, 9> kPrefixes{{
    {"eDP", kEmbeddedDisplayPort},
    {"DP", kDisplayPort},
    {"DisplayPort", kDisplayPort},
    {"HDMI", kHdmi},
    {"DVI", kDvi},
    {"VGA", kVga},
    {"LVDS", kLvds},
    {"DSI", kInternal},
    {"Virtual", kVirtual},
}};

// The type of the connector: the name without its trailing "-<number>".
std::string_view connector_type(std::string_view name) {
  // The last dash is the one cut at, so "HDMI-A-1" gives "HDMI-A" and "DVI-D-0" gives "DVI-D";
  // prefix matching then absorbs the remaining suffix.
  const auto dash = name.rfind('-');
  return dash == std::string_view::npos ? name : name.substr(0, dash);
}

}  // namespace

std::uint32_t output_technology_of(std::string_view connector_name) {
  const std::string_view type = connector_type(connector_name);
  for (const auto& [prefix, technology] : kPrefixes) {
    if (type.starts_with(prefix)) return technology;
  }
  // An unrecognised name also counts as not internal.
  return kOutputTechnologyOther;
}

bool is_internal_panel(std::uint32_t output_technology) {
  return output_technology == kLvds || output_technology == kEmbeddedDisplayPort || output_technology == kInternal;
}

std::string_view without_card(std::string_view drm_connector) {
  if (!drm_connector.starts_with("card")) return drm_connector;
  // The first dash ends the card part; later ones belong to the connector, as in "card0-HDMI-A-1".
  const auto dash = drm_connector.find('-');
  return dash == std::string_view::npos ? drm_connector : drm_connector.substr(dash + 1);
}

bool names_one_connector(std::string_view output_name, std::string_view drm_connector) {
  const std::string_view kernel = without_card(drm_connector);
  if (output_name == kernel) return true;
  constexpr std::string_view kTypeA = "HDMI-A-";
  // Only the kernel name is shortened: "HDMI-A-1" also matches the output "HDMI-1", but "HDMI-B-1"
  // does not.
  return kernel.starts_with(kTypeA) && output_name == "HDMI-" + std::string(kernel.substr(kTypeA.size()));
}

}  // namespace sorivane
