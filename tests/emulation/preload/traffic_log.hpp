#pragma once
// The traffic log: one JSON object per line and per operation, appended with one write so that the lines
// of several processes never mix. Every line starts with
//   {"t_ms": CLOCK_MONOTONIC in ms, "pid": ..., "bus": 5, "addr": 55 or null, "op": "open" | "ioctl" | ...
// and goes on with what the operation was and what came of it.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace sorivane::emulation {

class TrafficLog {
 public:
  explicit TrafficLog(std::string path) : path_(std::move(path)) {}

  void record(int bus, std::optional<std::uint16_t> address, const char* op,
              const nlohmann::ordered_json& details = nlohmann::ordered_json::object()) const;

 private:
  std::string path_;
};

// The bytes as lowercase hex pairs separated by spaces, "51 82 01 10 ac".
std::string hex_text(const std::uint8_t* bytes, std::size_t count);

}  // namespace sorivane::emulation
