#pragma once
// The page arguments of one call, read one key at a time. Every failure is the invalid-argument text that
// names the key and the command.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "settings/command_arguments.hpp"
#include "shell/command_call.hpp"

namespace sorivane {

class CommandArguments {
 public:
  CommandArguments(std::string_view command, const CallPayload& payload);

  Result<std::string> text(std::string_view key) const;
  Result<std::vector<std::string>> text_list(std::string_view key) const;
  // A JSON integer from 0 to 4294967295 (-0 reads as 0); fractions, exponents and strings are refused.
  Result<std::uint32_t> whole_number(std::string_view key) const;
  // Nothing when the key is absent or null.
  Result<std::optional<std::uint32_t>> optional_whole_number(std::string_view key) const;
  Result<bool> flag(std::string_view key) const;
  Result<Appearance> appearance() const;
  Result<AutomationCommand> automation_command() const;

  const CommandPayload& payload() const { return payload_; }

 private:
  // The value under the key, a null pointer when the key is absent; a payload that is not JSON or does not
  // parse fails.
  Result<const nlohmann::json*> lookup(std::string_view key) const;
  // A missing key fails.
  Result<const nlohmann::json*> required(std::string_view key) const;
  // A null pointer also when the value is null.
  Result<const nlohmann::json*> optional(std::string_view key) const;

  std::string_view command_;
  std::optional<std::string> parse_error_;  // set while payload_ is built, so declared before it
  CommandPayload payload_;
};

}  // namespace sorivane
