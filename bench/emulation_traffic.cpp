/*
 * Turns the unread part of a growing log of JSON lines into bus commands and a count of EDID
 * transfers. An environment variable names the config, the config names the log, and reading
 * starts at the log's current end, so what was there before is left out. Each read moves the byte
 * offset to the end of the text it took in, then passes the lines one by one to the parser, which
 * adds to the caller's traffic.
 */
#include "emulation_traffic.hpp"

#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "base/message.hpp"

namespace sorivane::bench {
namespace {

using Json = nlohmann::json;

constexpr const char* kConfigVariable = "SORIVANE_I2C_EMULATION";
constexpr int kDdcAddress = 0x37;
constexpr int kEdidAddress = 0x50;

// The requests that make a DDC/CI transaction, as the emulated monitor names them.
const std::map<std::string, DdcKind, std::less<>> kRequests{
    {"get_vcp", DdcKind::get_vcp}, {"set_vcp", DdcKind::set_vcp}, {"capabilities", DdcKind::capabilities}};

Result<std::string> read_whole(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return fail(format_message("cannot read {}", path.string()));
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

Result<EmulationTrafficLog> EmulationTrafficLog::of_this_machine() {
  const char* config_path = std::getenv(kConfigVariable);
  if (!config_path || !*config_path) {
    return fail(
        format_message("{} is not set: the real layer's benchmark runs in the emulated machine that "
                       "bench/real_layer_bench.py starts",
                       kConfigVariable));
  }
  const auto text = read_whole(config_path);
  if (!text) return fail(text.error());
  // With exceptions off, bad JSON gives a discarded value, which is no object, so it ends in the
  // same error as a missing path.
  const Json config = Json::parse(*text, nullptr, false);
  if (!config.is_object() || !config.contains("log") || !config["log"].is_string()) {
    return fail(format_message("{}: no \"log\" path in the emulation config", config_path));
  }
  EmulationTrafficLog log(config["log"].get<std::string>());
  log.skip_to_end();
  return log;
}

void EmulationTrafficLog::skip_to_end() {
  std::error_code ignored;
  const auto size = std::filesystem::file_size(path_, ignored);
  // A log whose size cannot be read, such as one not created yet, is read from its first byte.
  offset_ = ignored ? 0 : size;
}

Result<WireTraffic> EmulationTrafficLog::read_new() {
  auto text = read_whole(path_);
  if (!text) return fail(text.error());
  WireTraffic traffic;
  // Each line is appended in one write, so the lines after the offset are whole.
  std::istringstream lines(text->substr(std::min<std::size_t>(offset_, text->size())));
  // Moved before the lines are parsed, so after a bad line the next call starts behind this whole
  // batch.
  offset_ = text->size();
  for (std::string line; std::getline(lines, line);) {
    if (line.empty()) continue;
    if (auto added = add_log_line(line, traffic); !added) return fail(added.error());
  }
  return traffic;
}

Status add_log_line(std::string_view line, WireTraffic& traffic) {
  const Json entry = Json::parse(line, nullptr, false);
  if (!entry.is_object()) return fail(format_message("a traffic log line that is no JSON object: {}", line));
  // Kept as JSON because an entry may carry a null address, which get<int>() would throw on.
  const Json address = entry.value("addr", Json());
  const std::string op = entry.value("op", "");
  const bool transfer = op == "write" || op == "read";
  if (!address.is_number_integer() || !transfer) return {};
  if (address.get<int>() == kEdidAddress) {
    ++traffic.edid_transfers;
    return {};
  }
  // The read that fetches a reply belongs to a request already counted at its write; counting both
  // would double every Get VCP.
  if (address.get<int>() != kDdcAddress || op != "write") return {};
  const auto request = kRequests.find(entry.value("request", ""));
  if (request == kRequests.end()) return {};
  traffic.commands.push_back({entry.value("bus", -1), request->second});
  return {};
}

}  // namespace sorivane::bench
