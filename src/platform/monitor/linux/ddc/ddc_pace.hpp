#pragma once
// How long a monitor is given to answer. The standard asks for 40 ms before a reply is read, but many monitors
// take longer, so each retry waits twice as long as the one before it, and what a monitor needed is kept for
// it: its later commands start at that step and make no attempt it has shown it cannot answer.
#include <array>
#include <atomic>
#include <chrono>
#include <cstddef>

#include "base/clock.hpp"

namespace sorivane {

namespace ddc_timing {

// The waits of one step: before a reply is read, before a capabilities fragment is read, and after a Set VCP
// Feature, while the monitor applies the value.
struct PaceStep {
  Clock::Duration reply_wait;
  Clock::Duration capabilities_reply_wait;
  Clock::Duration after_set;
};

// The standard's timing first.
inline constexpr std::array<PaceStep, 3> kPaceSteps{{
    {std::chrono::milliseconds(40), std::chrono::milliseconds(50), std::chrono::milliseconds(50)},
    {std::chrono::milliseconds(80), std::chrono::milliseconds(100), std::chrono::milliseconds(100)},
    {std::chrono::milliseconds(160), std::chrono::milliseconds(200), std::chrono::milliseconds(200)},
}};

// The rest after a reply, before the monitor takes its next command.
inline constexpr auto kBetweenCommands = std::chrono::milliseconds(50);
inline constexpr int kAttempts = 3;

}  // namespace ddc_timing

// The step of a monitor's last good reply, where its next command starts; one per monitor for the program's run.
class DdcPace {
 public:
  std::size_t step() const { return step_.load(); }
  void remember(std::size_t step) { step_.store(step); }

 private:
  std::atomic<std::size_t> step_{0};
};

}  // namespace sorivane
