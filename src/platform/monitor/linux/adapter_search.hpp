#pragma once
// The search of the display adapters for the monitors that no DRM connector gives a bus (NVIDIA's driver,
// DisplayLink docks, some MST hubs), and the choice among a connector's own adapters where it has more than one
// (amdgpu's DisplayPort: the ddc link and the AUX adapter). Reading an adapter's EDID takes a transfer at 0x50,
// and on an empty port the driver's timeout, so what the adapters answered, and which adapter of a connector
// answered, is kept while the X screen's configuration and the connectors stay as they were: the search is made
// once, not at every step. A read that failed in a way that may pass is made once more at the next detection.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <tuple>
#include <vector>

#include "base/clock.hpp"
#include "platform/monitor/linux/ddc/bus_locks.hpp"
#include "platform/monitor/linux/ddc/i2c_bus.hpp"
#include "platform/monitor/linux/display/desktop_layout.hpp"

namespace sorivane {

// What the kept answers hold for: the screen's configuration, each connector's state and EDID, and the EDIDs
// the outputs show.
struct SearchConfiguration {
  std::uint32_t config_timestamp = 0;
  std::vector<std::tuple<std::string, std::string, std::vector<std::uint8_t>>> connectors;
  std::vector<std::vector<std::uint8_t>> outputs;
  bool operator==(const SearchConfiguration&) const = default;
};

SearchConfiguration search_configuration(const RandrScreen& screen, std::span<const DrmConnector> connectors);

// An adapter that could not be opened or whose lock another program held, and why: the reason a monitor may have
// no bus.
struct UnopenedAdapter {
  int code = 0;
  std::string path;
};

// What reading one adapter's EDID came to: the open's errno, or the transfer's outcome.
struct EdidReading {
  int open_error = 0;
  ErrnoResult<std::vector<std::uint8_t>> edid = std::unexpected(0);
};

using AdapterLister = std::function<std::vector<DisplayAdapter>()>;
using EdidReader = std::function<EdidReading(int bus)>;

// The machine's own: /dev/i2c-N opened and read at 0x50 in the adapter's turn.
EdidReader edid_reader(BusLocks& buses, Clock& clock);

class AdapterSearch {
 public:
  AdapterSearch(AdapterLister list, EdidReader read) : list_(std::move(list)), read_(std::move(read)) {}

  // Gives the layout's searching targets their buses, reading only what is not kept for `configuration`.
  std::optional<UnopenedAdapter> find_buses(DesktopLayout& layout, std::span<const DrmConnector> connectors,
                                            const SearchConfiguration& configuration);

 private:
  // The adapters this search could not open or whose lock another program held, and the first one's cause.
  struct Unopened {
    std::optional<UnopenedAdapter> first;
    std::set<int> buses;
    void note(int code, int bus);
  };

  std::optional<std::vector<std::uint8_t>> edid_on(int bus, Unopened& unopened);
  void choose_kept_own_adapters(DesktopLayout& layout) const;
  void keep_own_adapter_choices(const DesktopLayout& layout);

  AdapterLister list_;
  EdidReader read_;
  std::mutex mutex_;
  std::optional<SearchConfiguration> kept_for_;
  std::vector<DisplayAdapter> adapters_;
  // An adapter's EDID base block, or nothing where nothing answered.
  std::map<int, std::optional<std::vector<std::uint8_t>>> answers_;
  // A connector's own adapters, and the one of them that answered its monitor's EDID.
  std::map<std::vector<int>, int> chosen_;
  // The adapters whose last read failed in a way that may pass, not kept yet.
  std::set<int> failed_once_;
};

}  // namespace sorivane
