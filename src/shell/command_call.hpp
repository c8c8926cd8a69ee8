#pragma once
// One call of a named command from a page, and the one answer it gets.
#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"

namespace sorivane {

// Answers a call exactly once, from any thread: the first answer wins and later ones are dropped. A reply
// let go unanswered (a task dropped while the runtime shut down, a handler that forgot) rejects the call,
// so a page never waits forever.
class CommandReply {
 public:
  // The answer: the JSON text of the result, or the failure text.
  using Sink = std::function<void(Result<std::string>)>;

  explicit CommandReply(Sink sink) : sink_(std::move(sink)) {}
  CommandReply(const CommandReply&) = delete;
  CommandReply& operator=(const CommandReply&) = delete;
  ~CommandReply();

  void resolve(std::string json);
  void reject(std::string text);
  void answer(Result<std::string> outcome);
  bool answered() const { return answered_.load(std::memory_order_acquire); }

 private:
  Sink sink_;
  std::atomic<bool> answered_{false};
};

inline constexpr const char* kUnansweredCallText = "the command ended without an answer";

// The arguments as the page sent them: JSON text, or raw bytes that no JSON reader may take.
struct CallPayload {
  enum class Kind { json, bytes };
  Kind kind = Kind::json;
  std::string data = "{}";
};

struct CommandCall {
  std::string window_label;
  std::string command;
  CallPayload payload;
  std::shared_ptr<CommandReply> reply;
};

}  // namespace sorivane
