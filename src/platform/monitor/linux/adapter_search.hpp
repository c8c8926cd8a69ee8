#pragma once
// The search of the display adapters for the monitors that no DRM connector gives a bus (NVIDIA's driver,
// DisplayLink docks, some MST hubs), and the choice among a connector's own adapters where it has more than one
// (amdgpu's DisplayPort: the ddc link and the AUX adapter). Reading an adapter's EDID takes a transfer at 0x50,
// and on an empty port the driver's timeout, so what the adapters answered, which adapter of a connector answered
// and where the search found a monitor are kept while the X screen's configuration and the connectors stay as they
// were. A detection looks only for the monitors it opens, so a command on a monitor whose bus is known reads and
// locks no other adapter.
//
// Nothing that failed is kept for a connector's own adapters: each detection reads those that have not answered
// again until one answers its monitor's EDID, since the monitor is on one of them (a DisplayPort monitor waking
// from standby fails its AUX transfers for a while). A searched adapter's read that failed in a way that may pass
// is made once more at the next detection, and then kept.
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

// What reading one adapter's EDID came to: the open's errno, or the transfer's outcome.
struct EdidReading {
  int open_error = 0;
  ErrnoResult<std::vector<std::uint8_t>> edid = std::unexpected(0);
};

using AdapterLister = std::function<std::vector<DisplayAdapter>()>;
using EdidReader = std::function<EdidReading(int bus)>;

// The machine's own: /dev/i2c-N opened and read at 0x50 in the adapter's turn.
EdidReader edid_reader(BusLocks& buses, Clock& clock);

// The adapters one detection has read, each at most once in it, and what each came to.
class SearchRound {
 private:
  friend class AdapterSearch;
  struct Answer {
    std::optional<std::vector<std::uint8_t>> edid;
    std::optional<AdapterFailure> failure;
  };
  std::map<int, Answer> answers_;
};

class AdapterSearch {
 public:
  AdapterSearch(AdapterLister list, EdidReader read) : list_(std::move(list)), read_(std::move(read)) {}

  // Gives each of the layout's `targets` (indices) that chooses or searches its bus that bus, or else the failure
  // that left it without one, reading only what neither the answers kept for `configuration` nor `round` hold.
  void find_buses(DesktopLayout& layout, std::span<const std::size_t> targets, std::span<const DrmConnector> connectors,
                  const SearchConfiguration& configuration, SearchRound& round);

 private:
  using Answer = SearchRound::Answer;

  const Answer& answer_of(int bus, bool own, SearchRound& round);
  // `own`: one of a connector's own adapters, of which nothing that failed is kept.
  Answer read_answer(int bus, bool own);
  void choose_own_adapter(LayoutTarget& target, SearchRound& round);
  void search_for(LayoutTarget& target, std::span<const DrmConnector> connectors, SearchRound& round);

  AdapterLister list_;
  EdidReader read_;
  std::mutex mutex_;
  std::optional<SearchConfiguration> kept_for_;
  std::vector<DisplayAdapter> adapters_;
  // An adapter's EDID base block, or nothing where nothing answered.
  std::map<int, std::optional<std::vector<std::uint8_t>>> answers_;
  // A connector's own adapters, and the one of them that answered its monitor's EDID.
  std::map<std::vector<int>, int> chosen_;
  // A searched monitor's EDID base block, and the one adapter that answered it.
  std::map<std::vector<std::uint8_t>, int> found_;
  // The searched adapters whose last read failed in a way that may pass, not kept yet.
  std::set<int> failed_once_;
};

}  // namespace sorivane
