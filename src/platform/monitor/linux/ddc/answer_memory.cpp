#include "platform/monitor/linux/ddc/answer_memory.hpp"

#include <algorithm>
#include <array>
#include <cerrno>

namespace sorivane {
namespace {

// The failures that mean the monitor did not answer: no acknowledge, a transfer the adapter gave up on, replies
// that never came right. A held lock, a claimed address or a closed device say nothing of the monitor.
constexpr std::array kNoAnswer{EPROTO, ENXIO, EIO, EREMOTEIO, ETIMEDOUT};

bool unanswered(const ErrnoResult<void>& outcome) {
  return !outcome && std::ranges::find(kNoAnswer, outcome.error()) != kNoAnswer.end();
}

bool answered(const ErrnoResult<void>& outcome) {
  return outcome || outcome.error() == EOPNOTSUPP || outcome.error() == kCapabilitiesTooLong;
}

template <class T>
ErrnoResult<void> without_value(const ErrnoResult<T>& result) {
  if (!result) return std::unexpected(result.error());
  return {};
}

}  // namespace

void AnswerMemory::begin_look() {
  const std::lock_guard lock(mutex_);
  // A look whose every ask went unanswered makes the monitor silent; one with no ask that reached it changes nothing.
  if (unanswered_ && !answered_) silent_ = true;
  answered_ = unanswered_ = probed_ = wrote_ = false;
}

ErrnoResult<DdcTries> AnswerMemory::plan(std::uint8_t code) {
  const std::lock_guard lock(mutex_);
  if (const auto kept = missing_.find(code); kept != missing_.end()) {
    if (clock_.now() - kept->second < kMissingCodeKept) return std::unexpected(EOPNOTSUPP);
    // One attempt tells whether a monitor that answers late has it now; one that never does costs no more.
    if (!silent_) return DdcTries::once_at_pace;
  }
  if (!silent_) return DdcTries::paced;
  if (code != ddc::kVcpBrightness || probed_) return std::unexpected(EPROTO);
  probed_ = true;
  return DdcTries::once_at_longest;
}

bool AnswerMemory::lets_go(std::uint8_t code) const {
  // Only a monitor already answering in this look has shown that it lets this code go: one that woke in the middle
  // of a detection may answer it next time, and one still applying a value written in this look may answer once it
  // is done. A monitor that stops answering its brightness is silent, not without it, and one that has answered a
  // code with a value may have missed one look.
  return answered_ && !wrote_ && code != ddc::kVcpBrightness && !valued_.contains(code);
}

void AnswerMemory::learn(const ErrnoResult<void>& outcome, std::optional<std::uint8_t> code) {
  const std::lock_guard lock(mutex_);
  const auto now = clock_.now();
  if (outcome && code) {
    valued_.insert(*code);
    missing_.erase(*code);
  }
  if (answered(outcome)) {
    silent_ = false;
    // Brightness is never given up: a monitor may say it lacks it while it wakes, or in a mode that locks it.
    if (!outcome && outcome.error() == EOPNOTSUPP && code && *code != ddc::kVcpBrightness) missing_[*code] = now;
    answered_ = true;
  } else if (unanswered(outcome)) {
    if (code && (missing_.contains(*code) || lets_go(*code))) missing_[*code] = now;
    unanswered_ = true;
  }
}

ErrnoResult<ddc::VcpValue> AnswerMemory::get_vcp(DdcChannel& channel, std::uint8_t code) {
  const auto tries = plan(code);
  if (!tries) return std::unexpected(tries.error());
  auto value = channel.get_vcp(code, *tries);
  learn(without_value(value), code);
  return value;
}

ErrnoResult<void> AnswerMemory::set_vcp(DdcChannel& channel, std::uint8_t code, std::uint16_t value) {
  {
    const std::lock_guard lock(mutex_);
    wrote_ = true;
  }
  return channel.set_vcp(code, value);
}

ErrnoResult<std::string> AnswerMemory::read_capabilities(DdcChannel& channel) {
  {
    const std::lock_guard lock(mutex_);
    if (silent_) return std::unexpected(EPROTO);
  }
  auto text = channel.read_capabilities();
  learn(without_value(text), std::nullopt);
  return text;
}

}  // namespace sorivane
