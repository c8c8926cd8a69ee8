#include "platform/monitor/linux/display/randr_reader.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace sorivane {
namespace {

constexpr int kAttempts = 3;
constexpr std::uint32_t kEdidLongs = 1024;  // room for an EDID with many extension blocks
constexpr std::string_view kEdidAtom = "EDID";

// A reply that frees itself.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <class T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, &std::free);
}

// Nothing from a read that failed: the connection broke, or the layout changed while it was read (an output or
// CRTC that went away answers with an error).
std::nullopt_t failed(xcb_generic_error_t* error) {
  std::free(error);
  return std::nullopt;
}

std::vector<RandrMode> modes_of(const xcb_randr_get_screen_resources_current_reply_t& resources) {
  std::vector<RandrMode> modes;
  const xcb_randr_mode_info_t* infos = xcb_randr_get_screen_resources_current_modes(&resources);
  const int count = xcb_randr_get_screen_resources_current_modes_length(&resources);
  for (int i = 0; i < count; ++i) {
    modes.push_back({.id = infos[i].id,
                     .dot_clock = infos[i].dot_clock,
                     .htotal = infos[i].htotal,
                     .vtotal = infos[i].vtotal,
                     .flags = infos[i].mode_flags});
  }
  return modes;
}

std::optional<RandrScreen> read_once(xcb_connection_t* c, xcb_window_t root, xcb_atom_t edid_atom) {
  xcb_generic_error_t* error = nullptr;
  // Both questions go out before either answer is awaited.
  const auto resources_cookie = xcb_randr_get_screen_resources_current(c, root);
  const auto primary_cookie = xcb_randr_get_output_primary(c, root);
  const auto resources = own(xcb_randr_get_screen_resources_current_reply(c, resources_cookie, &error));
  std::free(std::exchange(error, nullptr));
  const auto primary = own(xcb_randr_get_output_primary_reply(c, primary_cookie, &error));
  if (!resources || !primary) return failed(error);

  RandrScreen screen;
  screen.primary_output = primary->output;
  screen.modes = modes_of(*resources);
  const xcb_timestamp_t stamp = resources->config_timestamp;

  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtc_count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int output_count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());

  // Every request goes out before the first reply is awaited: one round trip for the lot.
  std::vector<xcb_randr_get_crtc_info_cookie_t> crtc_cookies;
  for (int i = 0; i < crtc_count; ++i) crtc_cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], stamp));
  std::vector<xcb_randr_get_output_info_cookie_t> output_cookies;
  std::vector<xcb_randr_get_output_property_cookie_t> edid_cookies;
  for (int i = 0; i < output_count; ++i) {
    output_cookies.push_back(xcb_randr_get_output_info(c, outputs[i], stamp));
    edid_cookies.push_back(
        xcb_randr_get_output_property(c, outputs[i], edid_atom, XCB_ATOM_ANY, 0, kEdidLongs, false, false));
  }

  // Every reply is taken, also after a failed one, so that none is left queued on the connection.
  bool changed = false;
  for (int i = 0; i < crtc_count; ++i) {
    const auto info = own(xcb_randr_get_crtc_info_reply(c, crtc_cookies[i], &error));
    std::free(std::exchange(error, nullptr));
    if (!info) {
      changed = true;
      continue;
    }
    changed |= info->status != XCB_RANDR_SET_CONFIG_SUCCESS;
    screen.crtcs.push_back(
        {.id = crtcs[i], .x = info->x, .y = info->y, .width = info->width, .height = info->height, .mode = info->mode});
  }
  for (int i = 0; i < output_count; ++i) {
    const auto info = own(xcb_randr_get_output_info_reply(c, output_cookies[i], &error));
    std::free(std::exchange(error, nullptr));
    // An output the driver gives no EDID simply has none; that is no error.
    const auto edid = own(xcb_randr_get_output_property_reply(c, edid_cookies[i], &error));
    std::free(std::exchange(error, nullptr));
    if (!info) {
      changed = true;
      continue;
    }
    changed |= info->status != XCB_RANDR_SET_CONFIG_SUCCESS;
    RandrOutput output{.id = outputs[i],
                       .name = std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                           xcb_randr_get_output_info_name_length(info.get())),
                       .crtc = info->crtc,
                       .edid = {}};
    if (edid && edid->format == 8) {
      const std::uint8_t* bytes = xcb_randr_get_output_property_data(edid.get());
      output.edid.assign(bytes, bytes + xcb_randr_get_output_property_data_length(edid.get()));
    }
    screen.outputs.push_back(std::move(output));
  }
  if (changed) return std::nullopt;
  return screen;
}

}  // namespace

RandrReader::RandrReader() = default;

RandrReader::~RandrReader() { disconnect(); }

bool RandrReader::connect() {
  int screen_number = 0;
  connection_ = xcb_connect(nullptr, &screen_number);
  if (xcb_connection_has_error(connection_)) {
    disconnect();
    return false;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  const auto version =
      own(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 3), nullptr));
  const auto atom = own(xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, false, kEdidAtom.size(), kEdidAtom.data()), nullptr));
  // Reading the current layout without making the server probe every output takes RandR 1.3.
  if (screens.rem == 0 || !version || version->major_version != 1 || version->minor_version < 3 || !atom) {
    disconnect();
    return false;
  }
  root_ = screens.data->root;
  edid_atom_ = atom->atom;
  return true;
}

void RandrReader::disconnect() {
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
}

std::expected<RandrScreen, OsError> RandrReader::read_screen() {
  const std::lock_guard lock(mutex_);
  if (!connection_ && !connect()) return std::unexpected(OsError{ECONNREFUSED});
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto screen = read_once(connection_, root_, edid_atom_);
    if (screen) return std::move(*screen);
    if (xcb_connection_has_error(connection_)) {
      // The next call connects again, to a server that may have come back.
      disconnect();
      return std::unexpected(OsError{ECONNRESET});
    }
  }
  return std::unexpected(OsError{EAGAIN});
}

}  // namespace sorivane
