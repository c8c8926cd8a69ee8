// A host that talks to one monitor the way a DDC/CI program does: opens /dev/i2c-BUS with O_CLOEXEC, takes
// the bus lock, reads the EDID at 0x50, reads VCP 0x10, sets it to VALUE and reads it back, checking the
// framing and the checksums of every reply on its own (it shares no code with the emulated monitor). On
// success it prints one JSON object; on any fault it names the fault and exits with 1.
//   sorivane_ddc_probe BUS VALUE
#include <fcntl.h>
#include <linux/i2c-dev.h>
#include <linux/i2c.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// The waits DDC/CI asks of a host: after a request before reading its reply, and after a set.
constexpr auto kReplyWait = std::chrono::milliseconds(40);
constexpr auto kSetWait = std::chrono::milliseconds(50);
constexpr int kTries = 3;

[[noreturn]] void fault(const std::string& what) {
  std::fprintf(stderr, "ddc probe: %s\n", what.c_str());
  std::exit(1);
}

void check(bool holds, const std::string& what) {
  if (!holds) fault(what);
}

// For a call that sets errno: `what` is a literal, so that nothing runs between the call and the errno read here.
void check_call(bool holds, const char* what) {
  if (!holds) fault(std::string(what) + ": " + std::strerror(errno));
}

void set_address(int fd, long address) { check_call(ioctl(fd, I2C_SLAVE, address) == 0, "I2C_SLAVE"); }

void put(int fd, const Bytes& bytes) {
  check_call(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()), "write");
}

Bytes take(int fd, std::size_t count) {
  Bytes bytes(count);
  check_call(read(fd, bytes.data(), count) == static_cast<ssize_t>(count), "read");
  return bytes;
}

Bytes request(std::initializer_list<std::uint8_t> data) {
  Bytes message{0x51, static_cast<std::uint8_t>(0x80 | data.size())};
  message.insert(message.end(), data);
  std::uint8_t sum = 0x6E;
  for (std::uint8_t byte : message) sum ^= byte;
  message.push_back(sum);
  return message;
}

// The reply's data, or none for a null message; a broken frame is a fault.
std::optional<Bytes> reply_data(const Bytes& reply) {
  check(reply[0] == 0x6E, "reply does not come from 0x6E");
  check((reply[1] & 0x80) != 0, "reply length byte lacks 0x80");
  const std::size_t length = reply[1] & 0x7F;
  check(length + 3 <= reply.size(), "reply longer than its read");
  std::uint8_t sum = 0x50;
  for (std::size_t at = 0; at < length + 2; ++at) sum ^= reply[at];
  check(sum == reply[length + 2], "reply checksum");
  if (length == 0) return std::nullopt;
  return Bytes(reply.begin() + 2, reply.begin() + 2 + length);
}

struct Feature {
  unsigned current;
  unsigned maximum;
};

Feature get_vcp(int fd, std::uint8_t code) {
  for (int attempt = 0; attempt < kTries; ++attempt) {
    put(fd, request({0x01, code}));
    std::this_thread::sleep_for(kReplyWait);
    const auto data = reply_data(take(fd, 11));
    if (!data) continue;
    check(data->size() == 8 && (*data)[0] == 0x02 && (*data)[2] == code, "Get VCP reply shape");
    check((*data)[1] == 0, "VCP code unsupported");
    return {static_cast<unsigned>((*data)[6] << 8 | (*data)[7]), static_cast<unsigned>((*data)[4] << 8 | (*data)[5])};
  }
  fault("only null messages for Get VCP");
}

Bytes read_edid(int fd) {
  set_address(fd, 0x50);
  put(fd, {0x00});
  Bytes edid = take(fd, 128);
  static constexpr std::array<std::uint8_t, 8> kHeader{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
  check(std::equal(kHeader.begin(), kHeader.end(), edid.begin()), "EDID header");
  std::uint8_t sum = 0;
  for (std::uint8_t byte : edid) sum += byte;
  check(sum == 0, "EDID checksum");
  return edid;
}

std::string hex(const Bytes& bytes) {
  std::string text;
  for (std::uint8_t byte : bytes) {
    std::array<char, 3> pair{};
    std::snprintf(pair.data(), pair.size(), "%02x", byte);
    text += pair.data();
  }
  return text;
}

std::string fd_target(int fd) {
  std::array<char, 256> target{};
  const ssize_t length = readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target.data(), target.size() - 1);
  return length > 0 ? std::string(target.data(), length) : std::string();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) fault("usage: sorivane_ddc_probe BUS VALUE");
  const std::string path = std::string("/dev/i2c-") + argv[1];
  const unsigned value = static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10));

  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  check_call(fd >= 0, "open");
  check((fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0, "descriptor lacks FD_CLOEXEC");
  check_call(flock(fd, LOCK_EX | LOCK_NB) == 0, "flock");
  unsigned long functions = 0;
  check(ioctl(fd, I2C_FUNCS, &functions) == 0 && (functions & I2C_FUNC_I2C) != 0, "I2C_FUNCS lacks I2C_FUNC_I2C");

  const Bytes edid = read_edid(fd);
  set_address(fd, 0x37);
  const Feature before = get_vcp(fd, 0x10);
  put(fd, request({0x03, 0x10, static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)}));
  std::this_thread::sleep_for(kSetWait);
  const Feature after = get_vcp(fd, 0x10);

  std::printf("{\"fd\": \"%s\", \"edid\": \"%s\", \"before\": %u, \"maximum\": %u, \"after\": %u}\n",
              fd_target(fd).c_str(), hex(edid).c_str(), before.current, before.maximum, after.current);
  check(flock(fd, LOCK_UN) == 0, "unlock");
  check(close(fd) == 0, "close");
  return 0;
}
