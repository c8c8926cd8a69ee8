#pragma once
// Reads the screen from the X server on a connection of its own. XCB hands every error back with its reply, so
// no process-wide error handler is needed, and calls may come from any thread.
#include <cerrno>
#include <cstdint>
#include <expected>
#include <mutex>

#include "platform/monitor/linux/display/randr_screen.hpp"
#include "platform/os_error.hpp"

struct xcb_connection_t;

namespace sorivane {

// Why a reading failed, beside the connection's own errors (ECONNREFUSED, ECONNRESET).
inline constexpr int kLayoutChanging = EINPROGRESS;  // it kept changing while it was read
inline constexpr int kNoRandr13 = EPROTONOSUPPORT;   // the server has no RandR 1.3

// What the connection learnt of the server once.
struct RandrServer {
  std::uint32_t root = 0;
  std::uint32_t edid_atom = 0;
  std::uint32_t connector_id_atom = 0;
  bool has_providers = false;  // RandR 1.4
};

class RandrReader {
 public:
  RandrReader();
  ~RandrReader();
  RandrReader(const RandrReader&) = delete;
  RandrReader& operator=(const RandrReader&) = delete;

  // The screen as it is now; an error when the server cannot be reached or keeps changing while it is read.
  std::expected<RandrScreen, OsError> read_screen();

 private:
  // 0, or why the server cannot be read.
  int connect();
  void disconnect();

  std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  RandrServer server_;
};

}  // namespace sorivane
