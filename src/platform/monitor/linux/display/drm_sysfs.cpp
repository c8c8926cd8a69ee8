#include "platform/monitor/linux/display/drm_sysfs.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <fstream>
#include <iterator>
#include <map>
#include <system_error>

namespace sorivane {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kDisplayControllerClass = "0x03";

std::string read_text(const fs::path& file) {
  std::ifstream in(file);
  std::string text;
  std::getline(in, text);
  return text;
}

std::vector<std::uint8_t> read_bytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// "card<N>-<connector>"; the card itself and its render node are no connectors.
bool is_connector_name(std::string_view name) {
  constexpr std::string_view kCard = "card";
  if (!name.starts_with(kCard)) return false;
  const std::size_t dash = name.find('-');
  const std::string_view number = name.substr(kCard.size(), dash - kCard.size());
  return dash != std::string_view::npos && dash + 1 < name.size() && !number.empty() &&
         std::ranges::all_of(number, [](char c) { return c >= '0' && c <= '9'; });
}

// The adapters inside the connector's own folder: a DisplayPort AUX channel's (drm_dp_aux_register parents it
// to the connector: i915, amdgpu, nouveau).
std::vector<int> aux_buses(const fs::path& connector) {
  std::vector<int> buses;
  std::error_code error;
  for (const auto& child : fs::directory_iterator(connector, error)) {
    if (const auto bus = i2c_bus_number(child.path().filename().string()); bus && child.is_directory(error)) {
      buses.push_back(*bus);
    }
  }
  std::ranges::sort(buses);
  return buses;
}

// The adapter drm_connector_init_with_ddc gave the connector, which drm_sysfs.c links as "ddc".
std::optional<int> ddc_link_bus(const fs::path& connector) {
  std::error_code error;
  const fs::path link = fs::read_symlink(connector / "ddc", error);
  return error ? std::nullopt : i2c_bus_number(link.filename().string());
}

std::optional<std::uint32_t> read_number(const fs::path& file) {
  const std::string text = read_text(file);
  std::uint32_t number = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return number;
}

bool is_display_controller(const fs::path& device) {
  std::error_code error;
  const fs::path subsystem = fs::canonical(device / "subsystem", error);
  return !error && subsystem.filename() == "pci" && read_text(device / "class").starts_with(kDisplayControllerClass);
}

// The display controller the adapter sits under, or nothing.
std::optional<fs::path> display_controller_of(const fs::path& adapter) {
  std::error_code error;
  fs::path device = fs::canonical(adapter, error);
  if (error) return std::nullopt;
  for (; device.has_relative_path(); device = device.parent_path()) {
    if (is_display_controller(device)) return device;
  }
  return std::nullopt;
}

struct CardFacts {
  fs::path device;
  bool is_display_controller = false;
};

// A connector's device is its card, and the card's the device the card sits on.
CardFacts read_card_facts(const fs::path& connector) {
  std::error_code error;
  CardFacts card{.device = fs::canonical(connector / "device" / "device", error)};
  if (error) return {};
  card.is_display_controller = is_display_controller(card.device);
  return card;
}

// "card0" of "card0-DP-1".
std::string card_name_of(std::string_view connector) { return std::string(connector.substr(0, connector.find('-'))); }

DrmConnector read_connector(const fs::path& folder, const CardFacts& card) {
  DrmConnector connector{.name = folder.filename().string(),
                         .edid = read_bytes(folder / "edid"),
                         .status = read_text(folder / "status"),
                         .connector_id = read_number(folder / "connector_id"),
                         .adapters = {},
                         .card_device = card.device,
                         .card_is_display_controller = card.is_display_controller};
  if (const auto ddc = ddc_link_bus(folder)) connector.adapters.push_back(*ddc);
  // i915's DisplayPort links its AUX adapter as its ddc (intel_dp.c): one adapter, not two.
  for (const int aux : aux_buses(folder)) {
    if (std::ranges::find(connector.adapters, aux) == connector.adapters.end()) connector.adapters.push_back(aux);
  }
  return connector;
}

// Adapters never opened, told by their names: those display cards register for their own chips, and a panel's.
constexpr std::array<std::string_view, 4> kNeverOpened{
    // amdgpu's swsmu ("AMDGPU SMU %d" in navi10_ppt.c, sienna_cichlid_ppt.c, smu_v13_0_0_ppt.c, ...; RX 5000 to
    // 7000): the board's FRU and RAS EEPROMs, at 0x50 like an EDID.
    "AMDGPU SMU",
    // Any system management bus: sensors, memory SPD, fan controllers.
    "SMBus",
    // i2c-nvidia-gpu.c: the USB Type-C controller of NVIDIA cards.
    "NVIDIA GPU I2C adapter",
    // intel_gmbus.c: the GMBUS pin of an LVDS panel, whose connector links no adapter (intel_lvds.c); its
    // EEPROM answers at 0x50.
    "i915 gmbus panel",
};

}  // namespace

std::optional<int> i2c_bus_number(std::string_view name) {
  constexpr std::string_view kPrefix = "i2c-";
  if (!name.starts_with(kPrefix)) return std::nullopt;
  const std::string_view digits = name.substr(kPrefix.size());
  unsigned number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || end != digits.data() + digits.size() || number > INT_MAX) return std::nullopt;
  return static_cast<int>(number);
}

std::string i2c_device_path(int bus) { return "/dev/i2c-" + std::to_string(bus); }

std::vector<DrmConnector> read_drm_connectors(const fs::path& folder) {
  std::vector<DrmConnector> connectors;
  // Resolving a card's device walks several links; its connectors share it, so each card's is read once.
  std::map<std::string, CardFacts, std::less<>> cards;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const std::string name = entry.path().filename().string();
    if (!is_connector_name(name)) continue;
    auto [card, unseen] = cards.try_emplace(card_name_of(name));
    if (unseen) card->second = read_card_facts(entry.path());
    connectors.push_back(read_connector(entry.path(), card->second));
  }
  std::ranges::sort(connectors, {}, &DrmConnector::name);
  return connectors;
}

bool is_never_opened(std::string_view adapter_name) {
  return std::ranges::any_of(
      kNeverOpened, [&](std::string_view known) { return adapter_name.find(known) != std::string_view::npos; });
}

std::vector<DisplayAdapter> read_display_adapters(const fs::path& folder) {
  std::vector<DisplayAdapter> adapters;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    const auto bus = i2c_bus_number(entry.path().filename().string());
    if (!bus) continue;
    const auto controller = display_controller_of(entry.path());
    std::string name = read_text(entry.path() / "name");
    if (controller && !is_never_opened(name)) adapters.push_back({*bus, std::move(name), *controller});
  }
  std::ranges::sort(adapters, {}, &DisplayAdapter::bus);
  return adapters;
}

}  // namespace sorivane
