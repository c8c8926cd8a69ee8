/*
 * Copies the template character by character, swapping each "{}" for the next value; once the
 * values run out, further placeholders stay as literal text.
 */
#include "base/message.hpp"

namespace sorivane {

std::string fill_placeholders(std::string_view templ, std::span<const std::string> values) {
  std::string out;
  out.reserve(templ.size());
  auto next = values.begin();
  for (std::size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '{' && i + 1 < templ.size() && templ[i + 1] == '}' && next != values.end()) {
      out.append(*next++);
      ++i;
    } else {
      out.push_back(templ[i]);
    }
  }
  return out;
}

}  // namespace sorivane
