#pragma once
// Reads the screen from the X server on a connection of its own. XCB hands every error back with its reply, so
// no process-wide error handler is needed, and calls may come from any thread.
#include <cstdint>
#include <expected>
#include <mutex>

#include "platform/monitor/linux/display/randr_screen.hpp"
#include "platform/os_error.hpp"

struct xcb_connection_t;

namespace sorivane {

class RandrReader {
 public:
  RandrReader();
  ~RandrReader();
  RandrReader(const RandrReader&) = delete;
  RandrReader& operator=(const RandrReader&) = delete;

  // The screen as it is now; an error when the server cannot be reached or keeps changing while it is read.
  std::expected<RandrScreen, OsError> read_screen();

 private:
  bool connect();
  void disconnect();

  std::mutex mutex_;
  xcb_connection_t* connection_ = nullptr;
  std::uint32_t root_ = 0;
  std::uint32_t edid_atom_ = 0;
};

}  // namespace sorivane
