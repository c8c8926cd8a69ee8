// A page's command call as the bridge hands it to the router: the command name on the first line, the JSON
// text of its arguments after it. The name is looked up in the command table, and every argument reader
// the commands use reads the arguments.
#include <string_view>

#include "desktop/commands/command_arguments.hpp"
#include "desktop/commands/command_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorivane;
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const auto line_end = input.find('\n');
  const std::string_view name = input.substr(0, line_end);
  const std::string_view json = line_end == std::string_view::npos ? std::string_view() : input.substr(line_end + 1);

  (void)find_command(name);
  const CommandArguments args(name, CallPayload{CallPayload::Kind::json, std::string(json)});
  for (const char* key : {"id", "key", "action"}) (void)args.text(key);
  (void)args.text_list("ids");
  for (const char* key : {"percent", "kelvin"}) (void)args.whole_number(key);
  for (const char* key : {"enabled", "suspended"}) (void)args.flag(key);
  (void)args.appearance();
  (void)args.automation_command();
  (void)decode_bindings_arg(args.payload());
  return 0;
}
