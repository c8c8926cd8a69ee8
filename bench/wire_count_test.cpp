// The floor and the traffic count the benchmarks report: a wrong one would make every figure beside it lie.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ddc_floor.hpp"
#include "emulation_traffic.hpp"

namespace sorivane::bench {
namespace {

// The bus number serves only to tell buses apart, so 5 and 6 below stand for any two.
constexpr DdcCommand read_on(int bus) { return {bus, DdcKind::get_vcp}; }
constexpr DdcCommand write_on(int bus) { return {bus, DdcKind::set_vcp}; }

// The expected times follow from the standard timing: a read takes 40 ms and keeps its bus resting
// for 50 more, a write takes 50 and leaves its bus ready at once. The end of the last command is
// what counts, so a single read gives 40, not 90.
TEST(DdcFloor, EachBusRestsAfterAReplyWhileOtherBusesWork) {
  struct Case {
    const char* what;
    std::vector<DdcCommand> commands;
    double floor_ms;
  };
  // Where the buses mix, the clock and the rest overlap. Reads on 5, 6 and 5 end at 40, 80 and
  // max(80, 90) + 40 = 130, so only 10 ms of rest remain. With a write and a read on 6 in between,
  // the clock stands at 130, past bus 5's 90, and the last read ends at 170.
  const Case cases[] = {
      {"nothing", {}, 0},
      {"a read", {read_on(5)}, 40},
      {"a write", {write_on(5)}, 50},
      {"two reads on one bus", {read_on(5), read_on(5)}, 130},
      {"a read and a write on one bus", {read_on(5), write_on(5)}, 140},
      {"a write needs no rest after it", {write_on(5), read_on(5)}, 90},
      {"reads on two buses", {read_on(5), read_on(6)}, 80},
      {"the other bus's read shortens the rest", {read_on(5), read_on(6), read_on(5)}, 130},
      {"a longer stay elsewhere leaves no rest", {read_on(5), write_on(6), read_on(6), read_on(5)}, 170},
      {"capabilities fragments", {{5, DdcKind::capabilities}, {5, DdcKind::capabilities}}, 150},
  };
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(floor_ms(c.commands, kStandardTiming), c.floor_ms) << c.what;
}

TEST(TrafficLogLine, OnlyRequestsToTheMonitorAreCommandsAndEveryTransferAtTheEdidCounts) {
  // The log gives addresses in decimal: 55 is 0x37 and 80 is 0x50.
  const std::vector<std::string> lines = {
      R"({"t_ms":1.0,"pid":1,"bus":5,"addr":55,"op":"write","count":5,"bytes":"51 82 01 10 ac","result":"ok","request":"get_vcp","vcp":16})",
      R"({"t_ms":2.0,"pid":1,"bus":5,"addr":55,"op":"read","count":11,"bytes":"6e 88","result":"ok","reply":"get_vcp"})",
      R"({"t_ms":3.0,"pid":1,"bus":6,"addr":55,"op":"write","count":7,"bytes":"51 84 03 10 00 1e 3e","result":"ok","request":"set_vcp","vcp":16,"value":30})",
      R"({"t_ms":4.0,"pid":1,"bus":6,"addr":55,"op":"write","count":5,"bytes":"51 83 f3 00 00","result":"ok","request":"capabilities","offset":0})",
      R"({"t_ms":5.0,"pid":1,"bus":6,"addr":55,"op":"write","count":3,"bytes":"51 81 0c","result":"ok","request":"save_current_settings"})",
      R"({"t_ms":6.0,"pid":1,"bus":7,"addr":80,"op":"write","count":1,"bytes":"00","result":"ok","request":"edid_offset"})",
      R"({"t_ms":7.0,"pid":1,"bus":7,"addr":80,"op":"read","count":128,"bytes":"00 ff","result":"ok","reply":"edid"})",
      R"({"t_ms":8.0,"pid":1,"bus":7,"addr":80,"op":"ioctl","request":"I2C_SLAVE","arg":80,"result":"ok"})",
      R"({"t_ms":9.0,"pid":1,"bus":7,"addr":null,"op":"open","path":"/dev/i2c-7","result":"ok"})",
  };
  WireTraffic traffic;
  // Lines that add nothing, such as the ioctl and the open with its null address, must still
  // succeed.
  for (const auto& line : lines) ASSERT_TRUE(add_log_line(line, traffic).has_value()) << line;
  // The reply's read and save_current_settings add no command. A fatal check, since the lines
  // below index the vector.
  ASSERT_EQ(traffic.commands.size(), 3u);
  EXPECT_EQ((std::pair{traffic.commands[0].bus, traffic.commands[0].kind}), (std::pair{5, DdcKind::get_vcp}));
  EXPECT_EQ((std::pair{traffic.commands[1].bus, traffic.commands[1].kind}), (std::pair{6, DdcKind::set_vcp}));
  EXPECT_EQ((std::pair{traffic.commands[2].bus, traffic.commands[2].kind}), (std::pair{6, DdcKind::capabilities}));
  // The offset write and the 128-byte read both count; the ioctl at the same address moves no data
  // and does not.
  EXPECT_EQ(traffic.edid_transfers, 2u);
  // A line cut off in the middle is an error, not a line to skip.
  EXPECT_FALSE(add_log_line("{\"t_ms\":1.0,", traffic).has_value());
}

}  // namespace
}  // namespace sorivane::bench
