// What the display configuration makes of the machines people have: the kernel's sysfs tree as each driver lays
// it out, the X server's outputs as its driver names them, and which adapters are read to find a monitor's bus.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <numeric>

#include "edid_fixture.hpp"
#include "platform/monitor/linux/adapter_search.hpp"
#include "platform/monitor/linux/display/desktop_layout.hpp"
#include "sysfs_tree.hpp"

namespace sorivane {
namespace {

using test::edid_with;
using Bytes = std::vector<std::uint8_t>;
using Path = std::filesystem::path;

const Bytes kLeft = edid_with({.serial = 1, .name = "Left"});
const Bytes kRight = edid_with({.serial = 2, .name = "Right"});
const Bytes kTwin = edid_with({.serial = 7, .name = "Twin"});
const Bytes kPanel = edid_with({.maker_high = 0x30, .maker_low = 0xE4, .serial = 0, .name = "LP140WF"});
const Bytes kBoardEeprom(128, 0xA5);

class Machine {
 public:
  test::SysfsTree tree;
  // What answers at 0x50 on each bus; a bus not here does not acknowledge (ENXIO) unless `failing` gives the errno
  // its every transfer fails with.
  std::map<int, Bytes> at_0x50;
  std::map<int, int> failing;
  std::map<int, int> unopenable;  // the errno opening a bus fails with
  std::vector<int> read;

  // An output lit on a CRTC of its own, as its driver names it.
  void output(const std::string& name, const Bytes& edid, const std::string& provider,
              std::optional<std::uint32_t> connector_id = std::nullopt) {
    const auto id = static_cast<std::uint32_t>(screen_.outputs.size() + 1);
    screen_.crtcs.push_back({.id = 100 + id,
                             .x = static_cast<std::int32_t>(1920 * (id - 1)),
                             .y = 0,
                             .width = 1920,
                             .height = 1080,
                             .mode = 1});
    screen_.outputs.push_back(
        {.id = id, .name = name, .crtc = 100 + id, .edid = edid, .connector_id = connector_id, .provider = provider});
  }

  // One detection, the adapter search's answers kept from the ones before; or, given `only`, a command on the
  // monitors of those targets.
  DesktopLayout detect(std::optional<std::vector<std::size_t>> only = std::nullopt) {
    const auto connectors = read_drm_connectors(tree.drm_class());
    DesktopLayout layout = build_desktop_layout(screen_, connectors);
    std::vector<std::size_t> targets(layout.targets.size());
    std::iota(targets.begin(), targets.end(), 0);
    SearchRound round;
    if (needs_bus_search(layout)) {
      search_.find_buses(layout, only.value_or(targets), connectors, search_configuration(screen_, connectors), round);
    }
    return layout;
  }

 private:
  EdidReading reading_of(int bus) {
    read.push_back(bus);
    if (const auto error = unopenable.find(bus); error != unopenable.end()) {
      return {.open_error = error->second, .edid = std::unexpected(error->second)};
    }
    if (const auto found = at_0x50.find(bus); found != at_0x50.end()) return {.open_error = 0, .edid = found->second};
    const auto error = failing.find(bus);
    return {.open_error = 0, .edid = std::unexpected(error == failing.end() ? ENXIO : error->second)};
  }

  RandrScreen screen_{.outputs = {}, .crtcs = {}, .modes = {}, .primary_output = 1, .config_timestamp = 1};
  AdapterSearch search_{[this] { return read_display_adapters(tree.i2c_devices()); },
                        [this](int bus) { return reading_of(bus); }};
};

using Outcomes = std::vector<std::string>;

// Why a target has no bus: "EIO reading 8" where adapter 8 did not give its EDID, "EACCES on 8" where it could not
// be opened or another program held it.
std::string failure_of(const AdapterFailure& failure) {
  return std::string(strerrorname_np(failure.code)) + (failure.edid_unread ? " reading " : " on ") +
         std::to_string(failure.bus);
}

// What became of each target: "bus N", "panel", "twin", its failure, or "-" for none of these.
Outcomes outcomes(const DesktopLayout& layout) {
  Outcomes found;
  for (const LayoutTarget& target : layout.targets) {
    found.push_back(target.bus        ? "bus " + std::to_string(*target.bus)
                    : target.internal ? "panel"
                    : target.twin     ? "twin"
                    : target.failure  ? failure_of(*target.failure)
                                      : "-");
  }
  return found;
}

// The proprietary driver with nvidia-drm's modesetting: connectors with their EDID and no adapter of their own;
// the driver's adapters, one a port, sit under the PCI device.
Path nvidia_card(Machine& machine, const std::vector<std::pair<std::string, Bytes>>& connectors, int first_bus) {
  const Path gpu = machine.tree.pci_device("0000:01:00.0", "0x030000");
  const Path card = machine.tree.card(gpu, 0);
  for (const auto& [name, edid] : connectors) machine.tree.connector(card, name, edid);
  for (int port = 0; port < 4; ++port) {
    machine.tree.adapter(gpu, first_bus + port,
                         "NVIDIA i2c adapter " + std::to_string(first_bus + port) + " at 1:00.0");
  }
  return gpu;
}

TEST(SysfsLayouts, NvidiasConnectorsLinkNoAdapterSoTheirCardsAdaptersAreSearched) {
  Machine machine;
  nvidia_card(machine, {{"DP-1", kLeft}, {"DP-2", {}}, {"HDMI-A-1", kRight}}, 1);
  const Path smbus = machine.tree.pci_device("0000:00:1f.4", "0x0c0500");
  machine.tree.adapter(smbus, 0, "SMBus I801 adapter at efa0");
  machine.at_0x50 = {{1, kLeft}, {3, kRight}, {0, kLeft}};
  machine.output("DP-0", kLeft, "NVIDIA-0");
  machine.output("HDMI-0", kRight, "NVIDIA-0");
  EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"bus 1", "bus 3"}));
  EXPECT_EQ(machine.read, (std::vector<int>{1, 2, 3, 4}));  // each of the card's adapters once, never the SMBus
}

TEST(SysfsLayouts, NvidiaTwinsAreNeverHandedAnAdapter) {
  Machine machine;
  nvidia_card(machine, {{"DP-1", kTwin}, {"DP-2", kTwin}}, 1);
  machine.at_0x50 = {{1, kTwin}, {2, kTwin}};
  machine.output("DP-0", kTwin, "NVIDIA-0");
  machine.output("DP-2", kTwin, "NVIDIA-0");
  EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"twin", "twin"}));
  EXPECT_TRUE(machine.read.empty());

  // One twin lit, the other connected but dark: still no telling which adapter is whose.
  Machine dark;
  nvidia_card(dark, {{"DP-1", kTwin}, {"DP-2", kTwin}}, 1);
  dark.at_0x50 = {{1, kTwin}, {2, kTwin}};
  dark.output("DP-0", kTwin, "NVIDIA-0");
  EXPECT_EQ(outcomes(dark.detect()), (Outcomes{"twin"}));
  EXPECT_TRUE(dark.read.empty());
}

// amdgpu's display core: each connector's ddc link to its "DM i2c hw bus" under the PCI device (amdgpu_dm.c,
// drm_connector_init_with_ddc), DisplayPort's AUX adapter inside the connector's folder (drm_dp_helper.c,
// drm_dp_aux_register under the connector), and the SMU's adapters under the PCI device holding the board's
// EEPROMs at 0x50. A native DisplayPort monitor answers on the AUX adapter only (amdgpu_dm_helpers.c,
// dm_helpers_read_local_edid over link->aux_mode); its hw bus fails every transfer with EIO (amdgpu_dm_i2c_xfer).
void amdgpu_card(Machine& machine, const Bytes& on_dp, const Bytes& on_hdmi, bool connector_ids) {
  const Path gpu = machine.tree.pci_device("0000:03:00.0", "0x030000");
  const Path card = machine.tree.card(gpu, 0);
  const auto id = [&](std::uint32_t value) { return connector_ids ? std::optional(value) : std::nullopt; };
  const Path dp = machine.tree.connector(card, "DP-1", on_dp, id(90));
  machine.tree.ddc(dp, machine.tree.adapter(gpu, 4, "AMDGPU DM i2c hw bus 0"));
  machine.tree.adapter(dp, 8, "AMDGPU DM aux hw bus 0");
  const Path hdmi = machine.tree.connector(card, "HDMI-A-1", on_hdmi, id(96));
  machine.tree.ddc(hdmi, machine.tree.adapter(gpu, 5, "AMDGPU DM i2c hw bus 1"));
  machine.tree.adapter(gpu, 6, "AMDGPU SMU 0");
  machine.tree.adapter(gpu, 7, "AMDGPU SMU 1");
  machine.at_0x50 = {{8, on_dp}, {5, on_hdmi}, {6, kBoardEeprom}, {7, kBoardEeprom}};
  machine.failing = {{4, EIO}};
}

TEST(SysfsLayouts, AmdgpuMonitorsTakeTheirConnectorsAdaptersAndTwinsPairOnlyByConnectorId) {
  Machine distinct;
  amdgpu_card(distinct, kLeft, kRight, false);
  distinct.output("DisplayPort-0", kLeft, "amdgpu");
  distinct.output("HDMI-A-0", kRight, "amdgpu");
  EXPECT_EQ(outcomes(distinct.detect()), (Outcomes{"bus 8", "bus 5"}));
  EXPECT_EQ(distinct.read, (std::vector<int>{4, 8}));

  // The amdgpu X driver counts from 0, so "HDMI-A-1" would name the wrong connector; and the DisplayPort
  // monitor's EDID answers on its AUX adapter too, which must not go to its twin.
  Machine twins;
  amdgpu_card(twins, kTwin, kTwin, false);
  twins.output("DisplayPort-0", kTwin, "amdgpu");
  twins.output("HDMI-A-1", kTwin, "amdgpu");
  EXPECT_EQ(outcomes(twins.detect()), (Outcomes{"twin", "twin"}));
  EXPECT_TRUE(twins.read.empty());

  // The modesetting driver's CONNECTOR_ID and the kernel's connector_id tell them apart exactly.
  Machine ids;
  amdgpu_card(ids, kTwin, kTwin, true);
  ids.output("HDMI-1", kTwin, "modesetting", 96);
  ids.output("DP-1", kTwin, "modesetting", 90);
  EXPECT_EQ(outcomes(ids.detect()), (Outcomes{"bus 5", "bus 8"}));
  EXPECT_EQ(ids.read, (std::vector<int>{4, 8}));
}

// One connector of each kind on one card, and which adapter answered a monitor on it.
struct AdapterChoice {
  std::string what;
  std::vector<std::pair<int, std::string>> ddc_link_and_aux;  // the ddc link's bus first, then those in the folder
  bool aux_is_ddc;                                            // i915: its DisplayPort links its AUX adapter
  std::map<int, int> failing;
  std::vector<int> answering;  // the adapters that answer the monitor's EDID at 0x50
  std::string outcome;
  std::vector<int> read;
};

TEST(SysfsLayouts, AConnectorsMonitorIsOnTheOneOfItsAdaptersThatAnswersItsEdid) {
  const std::vector<AdapterChoice> cases{
      {"amdgpu, native DisplayPort",
       {{4, "AMDGPU DM i2c hw bus 0"}, {8, "AMDGPU DM aux hw bus 0"}},
       false,
       {{4, EIO}},
       {8},
       "bus 8",
       {4, 8}},
      // A passive DP++ dongle: an HDMI or DVI monitor on DDC, no AUX channel (radeon_connectors.c alike).
      {"amdgpu, DP++ dongle",
       {{4, "AMDGPU DM i2c hw bus 0"}, {8, "AMDGPU DM aux hw bus 0"}},
       false,
       {{8, EIO}},
       {4},
       "bus 4",
       {4}},
      // Asleep: no bus, and the failure that says most of the monitor.
      {"amdgpu, nothing answers",
       {{4, "AMDGPU DM i2c hw bus 0"}, {8, "AMDGPU DM aux hw bus 0"}},
       false,
       {{4, EIO}},
       {},
       "ENXIO reading 8",
       {4, 8}},
      {"i915 DisplayPort", {{11, "AUX B/DDI B/PHY B"}}, true, {}, {11}, "bus 11", {}},
      {"HDMI", {{5, "AMDGPU DM i2c hw bus 1"}}, false, {}, {5}, "bus 5", {}},
      // amdgpu_dm_mst_types.c: drm_connector_init, the branch port's AUX adapter under the connector.
      {"MST", {{}, {12, "AMDGPU DM aux hw bus 0"}}, false, {}, {12}, "bus 12", {}},
  };
  for (const AdapterChoice& row : cases) {
    Machine machine;
    const Path gpu = machine.tree.pci_device("0000:03:00.0", "0x030000");
    const Path connector = machine.tree.connector(machine.tree.card(gpu, 0), "DP-1", kLeft);
    for (std::size_t i = 0; i < row.ddc_link_and_aux.size(); ++i) {
      const auto& [bus, name] = row.ddc_link_and_aux[i];
      if (name.empty()) continue;
      const Path adapter = machine.tree.adapter(i == 0 && !row.aux_is_ddc ? gpu : connector, bus, name);
      if (i == 0) machine.tree.ddc(connector, adapter);
    }
    for (const int bus : row.answering) machine.at_0x50[bus] = kLeft;
    machine.failing = row.failing;
    machine.output("DP-1", kLeft, "modesetting");
    EXPECT_EQ(outcomes(machine.detect()), Outcomes{row.outcome}) << row.what;
    EXPECT_EQ(machine.read, row.read) << row.what;

    // Found once: later detections read nothing at 0x50; where nothing answered, each adapter is read again.
    const auto first = machine.read;
    EXPECT_EQ(outcomes(machine.detect()), Outcomes{row.outcome}) << row.what;
    auto again = first;
    if (row.answering.empty()) again.insert(again.end(), first.begin(), first.end());
    EXPECT_EQ(machine.read, again) << row.what;
  }
}

// A native DisplayPort monitor on amdgpu whose AUX adapter (bus 8) does not give its EDID for a while.
TEST(SysfsLayouts, AConnectorsAdapterThatFailsIsReadAtEachDetectionUntilItAnswers) {
  const struct {
    int code;
    bool at_open;
    int detections;
    std::string outcome;
  } cases[] = {
      // A monitor waking from standby: its AUX transactions time out (amdgpu_dm_mst_types.c dm_dp_aux_transfer)
      // or are NACKed (drm_dp_helper.c drm_dp_i2c_do_msg).
      {ETIMEDOUT, false, 3, "ETIMEDOUT reading 8"},
      {EREMOTEIO, false, 1, "EREMOTEIO reading 8"},
      // Both adapters failing alike: the ddc link's failure is told.
      {EIO, false, 2, "EIO reading 4"},
      {EWOULDBLOCK, false, 2, "EAGAIN on 8"},  // another program holds its lock
      {EACCES, true, 1, "EACCES on 8"},
      {ENOENT, true, 1, "ENOENT on 8"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.outcome);
    Machine machine;
    amdgpu_card(machine, kLeft, kRight, false);
    machine.at_0x50.erase(8);
    (c.at_open ? machine.unopenable : machine.failing)[8] = c.code;
    machine.output("DisplayPort-0", kLeft, "amdgpu");
    machine.output("HDMI-A-0", kRight, "amdgpu");
    for (int detection = 0; detection < c.detections; ++detection) {
      machine.read.clear();
      // Not the hw bus, which fails every transfer: the monitor is told as one whose adapter could not be read.
      EXPECT_EQ(outcomes(machine.detect()), (Outcomes{c.outcome, "bus 5"}));
      // Each of the connector's adapters once a detection: nothing of a failure is kept.
      EXPECT_EQ(machine.read, (std::vector<int>{4, 8}));
    }
    machine.failing.erase(8);
    machine.unopenable.clear();
    machine.at_0x50[8] = kLeft;
    EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"bus 8", "bus 5"}));
    machine.read.clear();
    EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"bus 8", "bus 5"}));
    EXPECT_TRUE(machine.read.empty());
  }
}

TEST(SysfsLayouts, EachMonitorIsToldWhatHappenedOnItsOwnAdaptersAndACommandReadsNoOther) {
  // amdgpu with DP-1 (hw bus 4, AUX 8): an HDMI monitor behind a DP++ dongle, whose hw bus another program holds;
  // DP-2 (hw bus 6, AUX 9): a native DisplayPort monitor, its AUX adapter not to be opened; HDMI-A-1 (bus 5).
  Machine machine;
  const Path gpu = machine.tree.pci_device("0000:03:00.0", "0x030000");
  const Path card = machine.tree.card(gpu, 0);
  const Bytes kThird = edid_with({.serial = 3, .name = "Third"});
  for (const auto& [name, edid, hw, aux] : {std::tuple{"DP-1", kLeft, 4, 8}, std::tuple{"DP-2", kRight, 6, 9}}) {
    const Path dp = machine.tree.connector(card, name, edid);
    machine.tree.ddc(dp, machine.tree.adapter(gpu, hw, "AMDGPU DM i2c hw bus " + std::to_string(hw)));
    machine.tree.adapter(dp, aux, "AMDGPU DM aux hw bus " + std::to_string(hw));
  }
  machine.tree.ddc(machine.tree.connector(card, "HDMI-A-1", kThird),
                   machine.tree.adapter(gpu, 5, "AMDGPU DM i2c hw bus 5"));
  machine.failing = {{4, EWOULDBLOCK}, {8, EIO}, {6, EIO}};
  machine.unopenable = {{9, EACCES}};
  machine.at_0x50 = {{5, kThird}};
  machine.output("DisplayPort-0", kLeft, "amdgpu");
  machine.output("DisplayPort-1", kRight, "amdgpu");
  machine.output("HDMI-A-0", kThird, "amdgpu");
  EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"EAGAIN on 4", "EACCES on 9", "bus 5"}));

  // A command on the HDMI monitor, or on DP-2, touches none of the other connectors' adapters.
  machine.read.clear();
  EXPECT_EQ(outcomes(machine.detect(std::vector<std::size_t>{2})), (Outcomes{"-", "-", "bus 5"}));
  EXPECT_TRUE(machine.read.empty());
  EXPECT_EQ(outcomes(machine.detect(std::vector<std::size_t>{1}))[1], "EACCES on 9");
  EXPECT_EQ(machine.read, (std::vector<int>{6, 9}));
}

// i915 on a laptop: the eDP panel's AUX adapter inside its connector's folder (intel_dp_aux.c), HDMI's gmbus
// adapter linked (intel_hdmi.c), the gmbus pins of other ports unlinked under the PCI device (intel_gmbus.c).
Path i915_laptop(Machine& machine, const Bytes& on_hdmi) {
  const Path gpu = machine.tree.pci_device("0000:00:02.0", "0x030000");
  const Path card = machine.tree.card(gpu, 0);
  machine.tree.adapter(machine.tree.connector(card, "eDP-1", kPanel), 7, "AUX A/DDI A/PHY A");
  const Path hdmi = machine.tree.connector(card, "HDMI-A-1", on_hdmi);
  machine.tree.ddc(hdmi, machine.tree.adapter(gpu, 3, "i915 gmbus dpb"));
  machine.tree.adapter(machine.tree.connector(card, "DP-1", {}), 8, "AUX B/DDI B/PHY B");
  machine.tree.adapter(gpu, 2, "i915 gmbus dpc");
  machine.tree.adapter(gpu, 4, "i915 gmbus dpd");
  machine.at_0x50 = {{7, kPanel}, {3, on_hdmi}};
  return gpu;
}

TEST(SysfsLayouts, ALaptopsPanelIsNeverADdcTarget) {
  Machine machine;
  i915_laptop(machine, kRight);
  machine.output("eDP-1", kPanel, "modesetting");
  machine.output("HDMI-1", kRight, "modesetting");
  const DesktopLayout layout = machine.detect();
  EXPECT_EQ(outcomes(layout), (Outcomes{"panel", "bus 3"}));
  EXPECT_FALSE(layout.targets[0].search);
  EXPECT_TRUE(machine.read.empty());

  // An output of the X server's own naming, on a driver that gives no connector: still a panel by its name.
  Machine unpaired;
  unpaired.output("eDP1", kPanel, "Intel");
  EXPECT_EQ(outcomes(unpaired.detect()), (Outcomes{"panel"}));
}

TEST(SysfsLayouts, AHybridLaptopSearchesOnlyTheCardThatShowsNoConnectors) {
  // The NVIDIA card without nvidia-drm's modesetting has no DRM tree; its monitor is on none of i915's connectors.
  Machine machine;
  i915_laptop(machine, {});
  const Path nvidia = machine.tree.pci_device("0000:01:00.0", "0x030000");
  for (int bus = 10; bus < 13; ++bus) machine.tree.adapter(nvidia, bus, "NVIDIA i2c adapter " + std::to_string(bus));
  machine.at_0x50[11] = kLeft;
  machine.output("eDP-1", kPanel, "modesetting");
  machine.output("HDMI-1-0", kLeft, "NVIDIA-G0");
  EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"panel", "bus 11"}));
  EXPECT_EQ(machine.read, (std::vector<int>{10, 11, 12}));  // never i915's unlinked gmbus pins
}

TEST(SysfsLayouts, NvidiasCardIsSearchedWhereItsConnectorsShowNoEdid) {
  // nvidia-drm fills a connector's EDID only when a KMS client probes it; under NVIDIA's X driver none may have.
  // The amdgpu card beside it links its connectors' adapters: none of its adapters is read.
  Machine machine;
  nvidia_card(machine, {{"DP-1", {}}, {"HDMI-A-1", {}}}, 1);
  const Path amd = machine.tree.pci_device("0000:03:00.0", "0x030000");
  const Path hdmi = machine.tree.connector(machine.tree.card(amd, 1), "HDMI-A-1", {});
  machine.tree.ddc(hdmi, machine.tree.adapter(amd, 9, "AMDGPU DM i2c hw bus 0"));
  machine.tree.adapter(amd, 10, "AMDGPU DM i2c hw bus 1");
  machine.at_0x50 = {{3, kLeft}, {10, kLeft}};
  machine.output("DP-0", kLeft, "NVIDIA-0");
  EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"bus 3"}));
  EXPECT_EQ(machine.read, (std::vector<int>{1, 2, 3, 4}));
}

// i915 on an old laptop: LVDS and VGA connectors link no adapter (intel_lvds.c, intel_crt.c: drm_connector_init);
// their buses are the GMBUS pins (intel_gmbus.c, gmbus_pins) under the PCI device, the panel's EEPROM on "i915
// gmbus panel". HDMI links its pin (intel_hdmi.c).
TEST(SysfsLayouts, AnOldLaptopsVgaMonitorIsFoundAndThePanelsAdapterNeverRead) {
  Machine machine;
  const Path gpu = machine.tree.pci_device("0000:00:02.0", "0x030000");
  const Path card = machine.tree.card(gpu, 0);
  machine.tree.connector(card, "LVDS-1", kPanel);
  machine.tree.connector(card, "VGA-1", kRight);
  const std::vector<std::string> pins{"ssc", "vga", "panel", "dpc", "dpb", "dpd"};
  for (std::size_t pin = 0; pin < pins.size(); ++pin) {
    machine.tree.adapter(gpu, static_cast<int>(pin) + 1, "i915 gmbus " + pins[pin]);
  }
  machine.tree.ddc(machine.tree.connector(card, "HDMI-A-1", {}), card.parent_path().parent_path() / "i2c-5");
  machine.at_0x50 = {{2, kRight}, {3, kPanel}};
  machine.output("LVDS-1", kPanel, "modesetting");
  machine.output("VGA-1", kRight, "modesetting");
  EXPECT_EQ(outcomes(machine.detect()), (Outcomes{"panel", "bus 2"}));
  EXPECT_EQ(machine.read, (std::vector<int>{1, 2, 4, 6}));  // neither the panel's pin nor HDMI's own
}

TEST(SysfsLayouts, ADocksVirtualCardHasNoAdapterToSearch) {
  // DisplayLink's evdi card is a platform device: its connector shows the monitor, and there is no I2C to it.
  Machine machine;
  i915_laptop(machine, {});
  machine.tree.connector(machine.tree.card(machine.tree.platform_device("evdi.0"), 1), "DVI-I-1", kLeft);
  machine.at_0x50[2] = kLeft;
  machine.output("eDP-1", kPanel, "modesetting");
  machine.output("DVI-I-1-1", kLeft, "modesetting");
  const DesktopLayout layout = machine.detect();
  EXPECT_EQ(outcomes(layout), (Outcomes{"panel", "-"}));
  EXPECT_FALSE(layout.targets[1].search);
  EXPECT_EQ(layout.targets[1].output_technology, 4u);  // the kernel's DVI-I connector
  EXPECT_TRUE(machine.read.empty());
}

}  // namespace
}  // namespace sorivane
