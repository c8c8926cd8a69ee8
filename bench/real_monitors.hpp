#pragma once
// The real Linux monitor layer over the monitors this machine shows: the X server's outputs, the DRM
// connectors and DDC/CI over /dev/i2c-N. It runs in the emulated machine, whose traffic log tells what went
// over the wire; bench/real_layer_bench.py starts the process there.
#include <cstddef>
#include <memory>

#include "bench_monitors.hpp"

namespace sorivane::bench {

// Exactly `count` monitors must be found, each answering DDC/CI with a stable key, beside any laptop panel, monitor
// that does not answer or monitor whose adapters could not be read, each listed with its error and not counted;
// anything else aborts.
std::unique_ptr<BenchMonitors> real_monitors(std::size_t count);

}  // namespace sorivane::bench
