/*
 * Checks how Linux zones are found by name, from the machine's settings and from TZ, and what they
 * then answer. A named zone goes through the 2026 table that other zone implementations also have
 * to pass, while the machine's zone is checked for its clock. For the session zone, each zone is
 * boiled down to two answers, so two zones count as equal when they behave alike, whatever object
 * lies behind them. That test rewrites TZ, which belongs to the whole process, and relies on a
 * scope guard to restore it.
 */
#include "platform/linux/local_time_linux.hpp"

#include <unistd.h>

#include <filesystem>
#include <ostream>
#include <string>

#include "linux/scoped_environment.hpp"
#include "real_zone_checks.hpp"

namespace sorivane::test {
namespace {

using namespace std::chrono;

TEST(LocalTimeLinuxTest, TheTzDatabaseKnowsThe2026Transitions) {
  auto zone = named_time_zone("Europe/Berlin");
  // The assertion leaves the test before the double dereference below, which needs a result that
  // holds a zone.
  ASSERT_TRUE(zone.has_value()) << zone.error();
  expect_central_european_2026(**zone);
}

TEST(LocalTimeLinuxTest, AnUnknownZoneIsAFailureAndTheMachineZoneReadsTheSystemClock) {
  EXPECT_FALSE(named_time_zone("Nowhere/Atlantis").has_value());
  // The zone's clock is read between two readings of the system clock, so it has to lie in that
  // span without any tolerance.
  const auto before = std::chrono::system_clock::now();
  const WallClockTime now = system_local_time_zone().now();
  EXPECT_GE(now, before);
  EXPECT_LE(now, std::chrono::system_clock::now());
}

// What a zone answers for one summer day: the instant of 08:00 local and the date at 16:00 UTC.
struct ZoneAnswers {
  // A list, since a local time can match no instant or two; 08:00 on this day matches one in
  // Taipei.
  std::vector<WallClockTime> eight_o_clock;
  year_month_day date_at_four_pm_utc;
  bool operator==(const ZoneAnswers&) const = default;
};

// GoogleTest finds this overload through the argument's namespace, so a failed comparison prints
// the answers instead of raw bytes.
void PrintTo(const ZoneAnswers& answers, std::ostream* out) {
  *out << "08:00 at";
  for (const WallClockTime at : answers.eight_o_clock) *out << ' ' << floor<seconds>(at).time_since_epoch().count();
  const year_month_day date = answers.date_at_four_pm_utc;
  *out << " s, 16:00 UTC on " << static_cast<int>(date.year()) << '-' << static_cast<unsigned>(date.month()) << '-'
       << static_cast<unsigned>(date.day());
}

ZoneAnswers answers_of(const LocalTimeZone& zone) {
  // In Taipei, eight hours ahead of UTC, 08:00 is 00:00 UTC on 1 July, and 16:00 UTC is already
  // midnight, which gives 2 July.
  return {zone.resolve_local(year{2026} / July / 1, hours{8}), zone.local_date(at_utc(2026, 7, 1, 16, 0))};
}

TEST(LocalTimeLinuxTest, TheSessionZoneFollowsATzThatNamesAZoneOrItsFileElseTheMachines) {
  ScopedEnvironment tz("TZ");
  tz.set(nullptr);
  // The baseline has to be taken while TZ is unset, before the loop starts to change it.
  const ZoneAnswers machine = answers_of(*session_local_time_zone());
  const ZoneAnswers taipei{{at_utc(2026, 7, 1, 0, 0)}, year{2026} / July / 2};

  // Outside the database: a link to one of its files, as /etc/localtime is, and a copy of one.
  namespace fs = std::filesystem;
  // The process id keeps test runs at the same time apart, and the removal clears what an earlier
  // process with the same id left behind, which would make creating the link fail.
  const fs::path elsewhere = fs::temp_directory_path() / ("sorivane-tz-" + std::to_string(getpid()));
  fs::remove_all(elsewhere);
  fs::create_directories(elsewhere);
  // The link's target still spells the zone's name, while the copy has the same content under a
  // path that names no zone. That is why the table expects Taipei for one and the machine's zone
  // for the other.
  fs::create_symlink("/usr/share/zoneinfo/Asia/Taipei", elsewhere / "link");
  fs::copy_file("/usr/share/zoneinfo/Asia/Taipei", elsewhere / "copy");
  const std::string link = (elsewhere / "link").string();
  const std::string copy = (elsewhere / "copy").string();

  struct Case {
    std::string tz;
    ZoneAnswers expected;
  };
  // A leading colon and a "posix/" or "right/" prefix make no difference. "CST-8" is a valid POSIX
  // rule for UTC+8, yet it names no database zone, so it falls back like a directory, an unknown
  // name or an empty value.
  for (const Case& c : std::vector<Case>{{"Asia/Taipei", taipei},
                                         {":Asia/Taipei", taipei},
                                         {"/usr/share/zoneinfo/Asia/Taipei", taipei},
                                         {":/usr/share/zoneinfo/Asia/Taipei", taipei},
                                         {"/usr/share/zoneinfo/posix/Asia/Taipei", taipei},
                                         {":/usr/share/zoneinfo/right/Asia/Taipei", taipei},
                                         {"right/Asia/Taipei", taipei},
                                         {":" + link, taipei},
                                         {copy, machine},
                                         {"/usr/share/zoneinfo/Nowhere/Atlantis", machine},
                                         {"/usr/share/zoneinfo/Asia", machine},
                                         {"/usr/share/zoneinfo", machine},
                                         {"CST-8", machine},
                                         {"Nowhere/Atlantis", machine},
                                         {"", machine}}) {
    // The session zone is requested again after each change, so an answer cached from an earlier
    // TZ would fail here.
    tz.set(c.tz.c_str());
    EXPECT_EQ(answers_of(*session_local_time_zone()), c.expected) << "TZ=" << c.tz;
  }
  fs::remove_all(elsewhere);
}

}  // namespace
}  // namespace sorivane::test
