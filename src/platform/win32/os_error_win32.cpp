/*
 * Turns a system error code into message text with FormatMessageW. Codes carrying kNtStatusBit are
 * looked up in NTDLL, the others in the system table. When no message can be produced, the
 * returned string describes that failure instead, so callers need no separate error path.
 */
#include <windows.h>

#include "base/message.hpp"
#include "base/text.hpp"
#include "platform/os_error.hpp"

namespace sorivane {
namespace {

constexpr DWORD kNtStatusBit = 0x10000000;
constexpr DWORD kMaxMessageChars = 2048;

// System messages usually end in a line break, which would split the text the callers build around
// them.
bool is_trailing_blank(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\n' || c == L'\f' || c == L'\r'; }

}  // namespace

std::string os_error_message(std::int32_t code) {
  const DWORD unsigned_code = static_cast<DWORD>(code);
  // Inserts are ignored because no arguments are passed to fill placeholders such as %1.
  DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
  DWORD message_id = unsigned_code;
  HMODULE source = nullptr;
  if (unsigned_code & kNtStatusBit) {
    // NT status codes are looked up in NTDLL's own message table only.
    source = GetModuleHandleW(L"NTDLL.DLL");
    if (!source) return format_message("OS Error {} (FormatMessageW() returned error {})", code, GetLastError());
    flags = FORMAT_MESSAGE_FROM_HMODULE | FORMAT_MESSAGE_IGNORE_INSERTS;
    // The bit only marks the code's origin and is not part of the table's id: 0xD0000022 is looked
    // up as 0xC0000022.
    message_id = unsigned_code & ~kNtStatusBit;
  }
  wchar_t buffer[kMaxMessageChars];
  DWORD length = FormatMessageW(flags, source, message_id, 0, buffer, kMaxMessageChars, nullptr);
  if (length == 0) {
    const DWORD error = GetLastError();
    return format_message("OS Error {} (FormatMessageW() returned error {})", code, error);
  }
  while (length > 0 && is_trailing_blank(buffer[length - 1])) --length;
  static_assert(sizeof(wchar_t) == sizeof(char16_t));
  const auto text = utf16_to_utf8_strict(std::u16string_view(reinterpret_cast<const char16_t*>(buffer), length));
  if (!text) return format_message("OS Error {} (FormatMessageW() returned invalid UTF-16)", code);
  return *text;
}

}  // namespace sorivane
