#pragma once
// Fills "{}" placeholders of a message template in order, in one pass: a value that itself contains "{}"
// is never filled again. Numbers are written in decimal without grouping.
#include <array>
#include <concepts>
#include <span>
#include <string>
#include <string_view>

namespace sorivane {

std::string fill_placeholders(std::string_view templ, std::span<const std::string> values);

namespace detail {
inline std::string to_message_text(std::string_view s) { return std::string(s); }
template <std::integral N>
requires(!std::same_as<N, bool> && !std::same_as<N, char>) std::string to_message_text(N n) {
  return std::to_string(n);
}
}  // namespace detail

template <class... Args>
std::string format_message(std::string_view templ, const Args&... args) {
  const std::array<std::string, sizeof...(Args)> values{detail::to_message_text(args)...};
  return fill_placeholders(templ, values);
}

}  // namespace sorivane
