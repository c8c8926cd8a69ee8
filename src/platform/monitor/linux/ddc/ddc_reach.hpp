#pragma once
// Whether DDC/CI can reach a monitor over its adapter at all, asked before the monitor is handed out, so that the
// cause of a monitor that cannot be reached is told where it is listed, not as a monitor that does not answer.
#include <memory>

#include "platform/monitor/linux/ddc/bus_locks.hpp"
#include "platform/monitor/linux/ddc/i2c_bus.hpp"

namespace sorivane {

// Fails with EBUSY when a kernel driver has bound the monitor's DDC/CI address (the ddcci module does), which is
// never forced, and with EWOULDBLOCK when another program holds the adapter's lock past its second. Sends
// nothing to the monitor.
ErrnoResult<void> check_ddc_reach(BusLocks& buses, int bus, std::shared_ptr<I2cBus> device);

}  // namespace sorivane
