/*
 * Checks which kernel DRM connector each X output is paired with, or that it is left unpaired when
 * the evidence is ambiguous. A table row describes both sides, pair() turns it into the arguments
 * of pair_outputs, and the result is compared by position. The rows show the order of evidence: an
 * EDID found once on both sides is enough, twins need a connector id that agrees with the EDID,
 * and names help only where the provider uses the kernel's.
 */
#include "platform/monitor/linux/display/output_pairing.hpp"

#include <gtest/gtest.h>

#include "edid_fixture.hpp"

namespace sorivane {
namespace {

using test::edid_with;
using Bytes = std::vector<std::uint8_t>;
using Partners = std::vector<std::optional<std::size_t>>;
constexpr std::nullopt_t kNone = std::nullopt;

// These two differ in serial alone, which is enough to make their EDID bytes distinct.
const Bytes kLeft = edid_with({.serial = 1});
const Bytes kRight = edid_with({.serial = 2});
// Two monitors of one model, serial and all.
const Bytes kTwin = edid_with({.serial = 7, .name = "Twin"});

// The X server's side of a row; connector_id stays empty where the driver reports none.
struct Output {
  std::string name;
  Bytes edid;
  std::optional<std::uint32_t> connector_id = std::nullopt;
};

// The kernel's side of a row, with names as in sysfs, card prefix included.
struct Connector {
  std::string name;
  Bytes edid;
  std::optional<std::uint32_t> connector_id = std::nullopt;
};

// The X drivers name their outputs in their own ways; only the modesetting driver's names are the kernel's.
struct Case {
  std::string_view what;
  std::string_view provider;
  std::vector<Output> outputs;
  std::vector<Connector> connectors;
  // One entry for each output, in order: the index of its partner in connectors, or kNone.
  Partners expected;
};

// The provider is not passed on as text: it is reduced to whether its output names can be read as
// the kernel's, one answer for all outputs of the row.
Partners pair(const Case& c) {
  std::vector<PairingOutput> outputs;
  for (const Output& o : c.outputs) {
    outputs.push_back({o.name, o.edid, o.connector_id, names_outputs_as_kernel(c.provider)});
  }
  // Connectors are default-made and then filled field by field, so whatever a row does not set
  // keeps its default.
  std::vector<DrmConnector> connectors(c.connectors.size());
  for (std::size_t i = 0; i < c.connectors.size(); ++i) {
    connectors[i].name = c.connectors[i].name;
    connectors[i].edid = c.connectors[i].edid;
    connectors[i].connector_id = c.connectors[i].connector_id;
  }
  return pair_outputs(outputs, connectors);
}

TEST(OutputPairing, TellsTwinsApartOnlyByConnectorIdOrTheKernelNamesOfTheModesettingDriver) {
  // Most rows use twins, so the EDID alone cannot decide. In the first, HDMI-1 means HDMI-A-1,
  // which is listed second, so output 0 gets index 1 and output 1 gets index 0. Listing connectors
  // in another order than the outputs keeps a pairing by mere position from passing.
  const std::vector<Case> cases{
      {"modesetting names are the kernel's, HDMI-1 is HDMI-A-1",
       "modesetting",
       {{"HDMI-1", kTwin}, {"HDMI-2", kTwin}},
       {{"card0-HDMI-A-2", kTwin}, {"card0-HDMI-A-1", kTwin}},
       {1, 0}},
      {"modesetting with connector ids on both sides",
       "modesetting",
       {{"DP-1-1", kTwin, 95}, {"DP-1-2", kTwin, 96}},
       {{"card1-DP-1", kTwin, 96}, {"card1-DP-2", kTwin, 95}},
       {1, 0}},
      {"amdgpu counts from 0: HDMI-A-1 is the kernel's HDMI-A-2",
       "amdgpu",
       {{"HDMI-A-0", kTwin}, {"HDMI-A-1", kTwin}},
       {{"card0-HDMI-A-1", kTwin}, {"card0-HDMI-A-2", kTwin}},
       {kNone, kNone}},
      {"amdgpu with connector ids",
       "amdgpu",
       {{"HDMI-A-0", kTwin, 80}, {"HDMI-A-1", kTwin, 81}},
       {{"card0-HDMI-A-1", kTwin, 80}, {"card0-HDMI-A-2", kTwin, 81}},
       {0, 1}},
      {"radeon",
       "radeon",
       {{"DVI-0", kTwin}, {"DisplayPort-0", kTwin}},
       {{"card0-DVI-D-1", kTwin}, {"card0-DP-1", kTwin}},
       {kNone, kNone}},
      {"intel leaves out the dash",
       "Intel",
       {{"HDMI1", kTwin}, {"HDMI2", kTwin}},
       {{"card0-HDMI-A-1", kTwin}, {"card0-HDMI-A-2", kTwin}},
       {kNone, kNone}},
      {"NVIDIA's order is its own: its DP-2 is no kernel DP-2",
       "NVIDIA-0",
       {{"DP-0", kTwin}, {"DP-2", kTwin}},
       {{"card0-DP-1", kTwin}, {"card0-DP-2", kTwin}},
       {kNone, kNone}},
      {"an EDID shown once pairs whatever the names",
       "NVIDIA-0",
       {{"DP-0", kLeft}, {"HDMI-0", kRight}, {"DP-2", {}}},
       {{"card0-HDMI-A-1", kRight}, {"card0-DP-1", kLeft}, {"card0-DP-2", {}}},
       {1, 0, kNone}},
      {"a connected twin that the X server does not light",
       "NVIDIA-0",
       {{"DP-0", kTwin}},
       {{"card0-DP-1", kTwin}, {"card0-DP-2", kTwin}},
       {kNone}},
      {"an id the kernel does not show (before 2023) falls back to the names",
       "modesetting",
       {{"HDMI-1", kTwin, 80}, {"HDMI-2", kTwin, 81}},
       {{"card0-HDMI-A-1", kTwin}, {"card0-HDMI-A-2", kTwin}},
       {0, 1}},
      {"an id whose connector shows another EDID is not this output's",
       "amdgpu",
       {{"DisplayPort-0", kTwin, 80}, {"DisplayPort-1", kTwin, 81}},
       {{"card0-DP-1", kLeft, 80}, {"card0-DP-2", kTwin, 81}},
       {kNone, 1}},
      {"two cards with the same ids",
       "modesetting",
       {{"DP-1-1", kTwin, 70}, {"DP-2-1", kTwin, 70}},
       {{"card0-DP-1", kTwin, 70}, {"card1-DP-1", kTwin, 70}},
       {kNone, kNone}},
  };
  // The row's description is printed on a mismatch, as the indices alone would not tell which case
  // failed.
  for (const Case& c : cases) EXPECT_EQ(pair(c), c.expected) << c.what;
}

TEST(OutputPairing, OnlyTheModesettingProviderNamesOutputsAsTheKernel) {
  EXPECT_TRUE(names_outputs_as_kernel("modesetting"));
  // A provider wrongly accepted here would let twins be paired by names that count differently,
  // such as amdgpu's HDMI-A-1 for the kernel's HDMI-A-2.
  for (const auto provider : {"amdgpu", "radeon", "Intel", "NVIDIA-0", "nouveau", "dummy", ""})
    EXPECT_FALSE(names_outputs_as_kernel(provider)) << provider;
}

}  // namespace
}  // namespace sorivane
