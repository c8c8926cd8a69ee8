#pragma once
// The records the controller hands out about what it just did: the OSD notice, a monitor's new level in
// it, and the report of a restore of many monitors. They are only written, never read back.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/json_text.hpp"

namespace sorivane {

struct BrightnessChange {
  std::string name;
  std::uint32_t percent = 0;
  bool operator==(const BrightnessChange&) const = default;
};

struct OsdNotice {
  std::uint64_t sequence = 0;  // never 0 once given out
  std::string title;
  std::vector<BrightnessChange> changes;
  std::optional<std::string> message;
  bool operator==(const OsdNotice&) const = default;
};

struct RestoreReport {
  std::uint64_t restored = 0;
  std::vector<std::string> errors;
  bool operator==(const RestoreReport&) const = default;
};

OrderedJson brightness_change_json(const BrightnessChange& change);
OrderedJson osd_notice_json(const OsdNotice& notice);
OrderedJson restore_report_json(const RestoreReport& report);

std::string serialize_brightness_change(const BrightnessChange& change);
std::string serialize_osd_notice(const OsdNotice& notice);
std::string serialize_restore_report(const RestoreReport& report);

}  // namespace sorivane
