// The session's zone from the system tz database (/usr/share/zoneinfo), through the date library.
#include <date/tz.h>

#include <array>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/linux/local_time_linux.hpp"

namespace sorivane {
namespace {

using namespace std::chrono;

class TzDatabaseZone final : public LocalTimeZone {
 public:
  explicit TzDatabaseZone(const date::time_zone* zone) : zone_(zone) {}

  WallClockTime now() const override { return system_clock::now(); }

  year_month_day local_date(WallClockTime instant) const override {
    const auto local = zone_->to_local(floor<seconds>(instant));
    return year_month_day{sys_days{floor<days>(local.time_since_epoch())}};
  }

  std::vector<WallClockTime> resolve_local(year_month_day date, minutes time_of_day) const override {
    const date::local_seconds local{sys_days{date}.time_since_epoch() + time_of_day};
    const date::local_info info = zone_->get_info(local);
    const auto instant = [&](const date::sys_info& in_force) {
      return WallClockTime{local.time_since_epoch() - in_force.offset};
    };
    switch (info.result) {
      case date::local_info::unique:
        return {instant(info.first)};
      case date::local_info::ambiguous:
        return {instant(info.first), instant(info.second)};
      default:
        return {};
    }
  }

 private:
  const date::time_zone* zone_;
};

class UtcZone final : public LocalTimeZone {
 public:
  WallClockTime now() const override { return system_clock::now(); }
  year_month_day local_date(WallClockTime instant) const override { return year_month_day{floor<days>(instant)}; }
  std::vector<WallClockTime> resolve_local(year_month_day date, minutes time_of_day) const override {
    return {WallClockTime{sys_days{date}.time_since_epoch() + time_of_day}};
  }
};

// The date library reads the database from this folder and knows its zones by their paths below it.
constexpr const char* kTzDatabaseFolder = "/usr/share/zoneinfo";

// Trees that hold the main tree's zones again: posix/ as they are, right/ with leap seconds, which a
// schedule's minutes cannot show. The date library names only the main tree.
constexpr std::array<std::string_view, 2> kZoneCopyTrees{"posix/", "right/"};

// The name of the zone whose file lies at this absolute path, symlinks followed (":/etc/localtime" is the
// machine's zone); nothing for a file outside the database or one that does not exist.
std::optional<std::string> zone_name_of_file(std::string_view path) {
  namespace fs = std::filesystem;
  std::error_code error;
  const fs::path file = fs::canonical(fs::path(path), error);
  if (error) return std::nullopt;
  const fs::path folder = fs::canonical(kTzDatabaseFolder, error);
  if (error) return std::nullopt;
  const fs::path name = file.lexically_relative(folder);
  if (name.empty() || *name.begin() == "..") return std::nullopt;
  return name.generic_string();
}

std::string_view main_tree_name(std::string_view name) {
  for (const std::string_view tree : kZoneCopyTrees)
    if (name.starts_with(tree)) return name.substr(tree.size());
  return name;
}

// TZ as the C library reads it, with or without its leading ":": a zone's name, which is its file's path
// in the database, or the absolute path of that file. Nothing when it names no zone of the database (a
// POSIX rule such as "CST-8", a file elsewhere, a typo, an empty value).
const date::time_zone* requested_zone() {
  const char* requested = std::getenv("TZ");
  if (requested == nullptr) return nullptr;
  std::string_view value = requested;
  if (value.starts_with(':')) value.remove_prefix(1);
  const std::optional<std::string> name = value.starts_with('/') ? zone_name_of_file(value) : std::string(value);
  if (!name) return nullptr;
  try {
    return date::locate_zone(main_tree_name(*name));
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace

std::unique_ptr<LocalTimeZone> session_local_time_zone() {
  if (const date::time_zone* requested = requested_zone()) return std::make_unique<TzDatabaseZone>(requested);
  // Without a readable zone the machine is taken to run on UTC rather than stopping the program.
  try {
    return std::make_unique<TzDatabaseZone>(date::current_zone());
  } catch (const std::exception&) {
    return std::make_unique<UtcZone>();
  }
}

Result<std::unique_ptr<LocalTimeZone>> named_time_zone(std::string_view name) {
  try {
    return std::make_unique<TzDatabaseZone>(date::locate_zone(name));
  } catch (const std::exception& error) {
    return fail(error.what());
  }
}

const LocalTimeZone& system_local_time_zone() {
  static const LocalTimeZone* zone = session_local_time_zone().release();  // never destroyed: detached threads read it
  return *zone;
}

}  // namespace sorivane
