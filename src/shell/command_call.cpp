/*
 * Sends the first answer to the sink and drops later ones, since resolve, reject and the
 * destructor all pass through one atomic exchange.
 */
#include "shell/command_call.hpp"

namespace sorivane {

CommandReply::~CommandReply() {
  if (!answered()) answer(fail(kUnansweredCallText));
}

void CommandReply::resolve(std::string json) { answer(std::move(json)); }

void CommandReply::reject(std::string text) { answer(fail(std::move(text))); }

void CommandReply::answer(Result<std::string> outcome) {
  if (answered_.exchange(true, std::memory_order_acq_rel)) return;
  if (sink_) sink_(std::move(outcome));
}

}  // namespace sorivane
