#pragma once
// What a monitor has shown it does not answer, kept for the program's run so that later looks at it do not spend
// their waits again: the VCP codes it says it lacks or lets go unanswered once it has answered another, and whether
// it answered nothing at all the last time it was looked at. Such a monitor gets one ask a look, for its brightness
// at the longest wait, and is asked everything again once it answers. A look is one opening of the monitor, by a
// detection or a command. No memory outlasts what made it: brightness is never given up, a code the monitor has
// answered with a value is not given up for one look without an answer, and a code given up is asked once again a
// minute after it was last asked.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "base/clock.hpp"
#include "platform/monitor/linux/ddc/ddc_channel.hpp"

namespace sorivane {

// How long a code kept as missing is not asked again.
inline constexpr Clock::Duration kMissingCodeKept = std::chrono::minutes(1);

class AnswerMemory {
 public:
  explicit AnswerMemory(Clock& clock) : clock_(clock) {}

  // A new look at the monitor; what the one before it showed is taken in first.
  void begin_look();

  // Read through `channel` as far as the memory allows; a code kept as missing fails at once with EOPNOTSUPP, any
  // other ask that a silent monitor is spared with EPROTO, as if it had gone unanswered.
  ErrnoResult<ddc::VcpValue> get_vcp(DdcChannel& channel, std::uint8_t code);
  // A write through `channel`: the reads after it in this look may go unanswered while the monitor applies it.
  ErrnoResult<void> set_vcp(DdcChannel& channel, std::uint8_t code, std::uint16_t value);
  ErrnoResult<std::string> read_capabilities(DdcChannel& channel);

 private:
  // How the next ask of `code` is tried, or why it is not made; also marks the look's one ask of a silent monitor.
  ErrnoResult<DdcTries> plan(std::uint8_t code);
  // What a finished ask of `code` (none for the capabilities) showed.
  void learn(const ErrnoResult<void>& outcome, std::optional<std::uint8_t> code);
  // Whether an ask of `code` that went unanswered shows that the monitor lets it go.
  bool lets_go(std::uint8_t code) const;

  Clock& clock_;
  std::mutex mutex_;
  // The codes kept as missing, each with when it was last asked.
  std::map<std::uint8_t, Clock::TimePoint> missing_;
  // The codes the monitor has answered with a value in the run.
  std::set<std::uint8_t> valued_;
  bool silent_ = false;
  // This look's asks: whether one was answered, one went unanswered, a silent monitor had its ask, and a value was
  // written.
  bool answered_ = false;
  bool unanswered_ = false;
  bool probed_ = false;
  bool wrote_ = false;
};

}  // namespace sorivane
