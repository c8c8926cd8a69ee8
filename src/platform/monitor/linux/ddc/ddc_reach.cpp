#include "platform/monitor/linux/ddc/ddc_reach.hpp"

#include "platform/monitor/linux/ddc/ddc_frames.hpp"

namespace sorivane {

ErrnoResult<void> check_ddc_reach(BusLocks& buses, int bus, std::shared_ptr<I2cBus> device) {
  // Setting the address only checks it against the drivers bound on the adapter: no transfer.
  if (const auto addressed = device->talk_to(ddc::kDisplayAddress); !addressed) return addressed;
  // The turn ends at once, with no rest: nothing was sent.
  const auto turn = buses.take(bus, std::move(device));
  if (!turn) return std::unexpected(turn.error());
  return {};
}

}  // namespace sorivane
