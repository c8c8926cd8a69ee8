// Shortcut texts as set_shortcuts and the settings file hand them over. A text that parses names a key the
// shortcut service knows, and its id is the one its modifiers and key give.
#include <algorithm>
#include <cstdlib>
#include <string_view>

#include "settings/accelerator.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sorivane;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto parsed = parse_accelerator(text);
  if (!parsed) return 0;
  const auto codes = all_key_codes();
  if (std::ranges::find(codes, parsed->key.code()) == codes.end()) std::abort();
  if (parsed->id != shortcut_id(parsed->modifiers, parsed->key)) std::abort();
  return 0;
}
