#include "state_file.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <nlohmann/json.hpp>

namespace sorivane::emulation {
namespace {

using Json = nlohmann::json;

// The state file, open and locked until this goes away.
class LockedFile {
 public:
  explicit LockedFile(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~LockedFile() {
    if (fd_ >= 0) ::close(fd_);
  }
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;

  int fd() const { return fd_; }

 private:
  int fd_;
};

std::string failure(const std::string& path, const char* what) {
  return "the emulation state file " + path + " cannot be " + what + ": " + std::strerror(errno);
}

Result<Json> read_all(const LockedFile& file, const std::string& path) {
  if (file.fd() < 0) return fail(failure(path, "opened"));
  std::string text;
  std::array<char, 4096> chunk{};
  for (ssize_t got = 0; (got = ::pread(file.fd(), chunk.data(), chunk.size(), text.size())) != 0;) {
    if (got < 0) return fail(failure(path, "read"));
    text.append(chunk.data(), got);
  }
  if (text.empty()) return Json::object();
  Json state = Json::parse(text, nullptr, false);
  if (state.is_discarded() || !state.is_object())
    return fail("the emulation state file " + path + " is no JSON object");
  return state;
}

Status write_all(const LockedFile& file, const std::string& path, const Json& state) {
  const std::string text = state.dump(2) + "\n";
  if (::ftruncate(file.fd(), 0) != 0) return fail(failure(path, "truncated"));
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t put = ::pwrite(file.fd(), text.data() + done, text.size() - done, done);
    if (put < 0) return fail(failure(path, "written"));
    done += put;
  }
  return {};
}

std::string code_key(std::uint8_t code) {
  std::array<char, 3> key{};
  std::snprintf(key.data(), key.size(), "%02X", code);
  return key.data();
}

}  // namespace

Result<std::optional<std::uint16_t>> StateFile::current(std::uint8_t code) {
  const LockedFile file(path_);
  auto state = read_all(file, path_);
  if (!state) return std::unexpected(state.error());
  const Json bus = state->value(std::to_string(bus_), Json::object());
  if (!bus.is_object()) return fail(no_bus_object());
  const Json value = bus.value(code_key(code), Json());
  if (value.is_null()) return std::nullopt;
  if (!value.is_number_unsigned() || value.get<std::uint64_t>() > 0xFFFF) {
    return fail("the emulation state file " + path_ + " holds no 16-bit value for bus " + std::to_string(bus_) +
                " code " + code_key(code));
  }
  return static_cast<std::uint16_t>(value.get<std::uint64_t>());
}

std::string StateFile::no_bus_object() const {
  return "the emulation state file " + path_ + " holds no object for bus " + std::to_string(bus_);
}

Status StateFile::store(std::uint8_t code, std::uint16_t value) {
  const LockedFile file(path_);
  auto state = read_all(file, path_);
  if (!state) return std::unexpected(state.error());
  Json& bus = (*state)[std::to_string(bus_)];
  if (!bus.is_null() && !bus.is_object()) return fail(no_bus_object());
  bus[code_key(code)] = value;
  return write_all(file, path_, *state);
}

}  // namespace sorivane::emulation
