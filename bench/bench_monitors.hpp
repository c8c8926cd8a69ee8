#pragma once
// The monitors a benchmark runs over: the simulated rig, or the real Linux layer over the monitors the
// machine shows (the emulated ones that bench/real_layer_bench.py sets up), and what went over their wire.
#include <cstddef>
#include <string>
#include <vector>

#include "ddc_floor.hpp"
#include "platform/monitor/monitor_api.hpp"

namespace sorivane::bench {

// A monitor as the program names it: its id in commands, its stable key in the settings.
struct BenchMonitor {
  std::string id;
  std::string key;
};

struct WireTraffic {
  std::vector<DdcCommand> commands;  // in the order they were sent
  std::size_t edid_transfers = 0;    // at the EDID's address, 0x50
};

// The detection the monitors were found with, before any step. On the real layer it is where the display
// adapters are searched for the monitors that no connector links one.
struct FirstDetection {
  WireTraffic traffic;
  double wall_ms = 0;
  std::size_t panels = 0;  // laptop panels listed, with their error, beside the monitors counted
  // Monitors listed with the error of one that does not answer DDC/CI, beside the monitors counted.
  std::vector<BenchMonitor> unanswering;
  // Monitors listed with why their adapters could not be read, beside the monitors counted.
  std::vector<BenchMonitor> unreached;
};

class BenchMonitors {
 public:
  virtual ~BenchMonitors() = default;
  virtual MonitorApi& api() = 0;
  // In the order of the desktop.
  virtual const std::vector<BenchMonitor>& list() const = 0;
  // The waits the monitors' DDC/CI takes, which the floor counts.
  virtual const DdcTiming& timing() const = 0;
  // Starts a new count: traffic() gives what went over the wire from here on.
  virtual void start_count() = 0;
  virtual WireTraffic traffic() = 0;
  virtual const FirstDetection& first_detection() const = 0;
};

}  // namespace sorivane::bench
