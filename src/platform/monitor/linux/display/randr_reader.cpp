/*
 * Takes a snapshot of the X server's RandR state over a connection that is opened by the first
 * read and kept for later ones. read_screen holds the mutex, connects if needed and calls
 * read_once, which sends its requests in batches and gives nothing when the layout moved under it;
 * read_screen then tries again, a few times at most. A broken connection is closed and forgotten,
 * so the following call starts afresh. Failures come back as an OsError holding an errno value or
 * one of the reader's own codes.
 */
#include "platform/monitor/linux/display/randr_reader.hpp"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>

namespace sorivane {
namespace {

constexpr int kAttempts = 3;
// Counted in 32-bit units, as the property request wants it: 1024 * 4 = 4096 bytes, or 32 EDID
// blocks of 128 bytes.
constexpr std::uint32_t kEdidLongs = 1024;  // room for an EDID with many extension blocks
constexpr std::string_view kEdidAtom = "EDID";
constexpr std::string_view kConnectorIdAtom = "CONNECTOR_ID";

// A reply that frees itself.
template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// xcb allocates replies with malloc, so they go back through free, not delete. A null reply is
// fine: unique_ptr skips its deleter then.
template <class T>
Reply<T> own(T* reply) {
  return Reply<T>(reply, &std::free);
}

std::vector<RandrMode> modes_of(const xcb_randr_get_screen_resources_current_reply_t& resources) {
  std::vector<RandrMode> modes;
  // The array lies inside the reply and is not freed on its own; the fields are copied so that the
  // modes outlive it.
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

// The connector id an output's CONNECTOR_ID property holds: one 32-bit integer.
std::optional<std::uint32_t> connector_id_of(const xcb_randr_get_output_property_reply_t* property) {
  // A property the output lacks still gets a reply, with format 0 and no items, so a non-null
  // reply alone proves nothing.
  if (!property || property->format != 32 || property->num_items != 1) return std::nullopt;
  std::uint32_t id = 0;
  std::memcpy(&id, xcb_randr_get_output_property_data(property), sizeof id);
  return id;
}

// Each provider's name for the outputs it drives. The providers' questions go out together.
std::map<xcb_randr_output_t, std::string> provider_names(xcb_connection_t* c,
                                                         const xcb_randr_get_providers_reply_t* providers,
                                                         xcb_timestamp_t stamp) {
  std::map<xcb_randr_output_t, std::string> names;
  // Null when the server is older than RandR 1.4 or the request failed; the outputs then keep an
  // empty provider name.
  if (!providers) return names;
  const xcb_randr_provider_t* ids = xcb_randr_get_providers_providers(providers);
  std::vector<xcb_randr_get_provider_info_cookie_t> cookies;
  for (int i = 0; i < xcb_randr_get_providers_providers_length(providers); ++i) {
    cookies.push_back(xcb_randr_get_provider_info(c, ids[i], stamp));
  }
  for (const auto cookie : cookies) {
    xcb_generic_error_t* error = nullptr;
    const auto info = own(xcb_randr_get_provider_info_reply(c, cookie, &error));
    std::free(error);
    // A provider that cannot be read costs its outputs their provider name but does not fail the
    // whole read.
    if (!info) continue;
    // Names in replies carry no terminating NUL, so the length must be passed.
    const std::string name(xcb_randr_get_provider_info_name(info.get()),
                           xcb_randr_get_provider_info_name_length(info.get()));
    const xcb_randr_output_t* outputs = xcb_randr_get_provider_info_outputs(info.get());
    // An output listed by several providers ends up with the name of the last one read.
    for (int i = 0; i < xcb_randr_get_provider_info_outputs_length(info.get()); ++i) names[outputs[i]] = name;
  }
  return names;
}

// Nothing from a read that failed: the connection broke, or the layout changed while it was read (an output or
// CRTC that went away answers with an error).
std::optional<RandrScreen> read_once(xcb_connection_t* c, const RandrServer& server) {
  // Shared by all the replies below and reset to null after each free. The providers step may make
  // no call that writes it, and a stale pointer would then be freed twice.
  xcb_generic_error_t* error = nullptr;
  // The questions go out before any answer is awaited; providers came with RandR 1.4.
  const auto resources_cookie = xcb_randr_get_screen_resources_current(c, server.root);
  const auto primary_cookie = xcb_randr_get_output_primary(c, server.root);
  const auto providers_cookie =
      server.has_providers ? std::optional(xcb_randr_get_providers(c, server.root)) : std::nullopt;
  const auto resources = own(xcb_randr_get_screen_resources_current_reply(c, resources_cookie, &error));
  std::free(std::exchange(error, nullptr));
  const auto primary = own(xcb_randr_get_output_primary_reply(c, primary_cookie, &error));
  std::free(std::exchange(error, nullptr));
  const auto providers = own(providers_cookie ? xcb_randr_get_providers_reply(c, *providers_cookie, &error) : nullptr);
  std::free(std::exchange(error, nullptr));
  // Missing providers are tolerated, since they only add names; without resources or primary
  // output there is no layout to report.
  if (!resources || !primary) return std::nullopt;

  RandrScreen screen;
  screen.primary_output = primary->output;
  screen.modes = modes_of(*resources);
  // The CRTC, output and provider requests carry this stamp, so the server can answer with a
  // status other than success if the configuration has changed since.
  const xcb_timestamp_t stamp = resources->config_timestamp;
  screen.config_timestamp = stamp;

  // These arrays point into the resources reply, which has to stay alive until the loops below are
  // done.
  const xcb_randr_crtc_t* crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
  const int crtc_count = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
  const xcb_randr_output_t* outputs = xcb_randr_get_screen_resources_current_outputs(resources.get());
  const int output_count = xcb_randr_get_screen_resources_current_outputs_length(resources.get());

  // Every request goes out before the first reply is awaited: one round trip for the lot.
  std::vector<xcb_randr_get_crtc_info_cookie_t> crtc_cookies;
  for (int i = 0; i < crtc_count; ++i) crtc_cookies.push_back(xcb_randr_get_crtc_info(c, crtcs[i], stamp));
  std::vector<xcb_randr_get_output_info_cookie_t> output_cookies;
  std::vector<xcb_randr_get_output_property_cookie_t> edid_cookies;
  std::vector<xcb_randr_get_output_property_cookie_t> connector_id_cookies;
  for (int i = 0; i < output_count; ++i) {
    output_cookies.push_back(xcb_randr_get_output_info(c, outputs[i], stamp));
    // Any type is accepted here and the format is checked on arrival. The two false arguments
    // leave the property in place and ask for its current value, not a pending one.
    edid_cookies.push_back(
        xcb_randr_get_output_property(c, outputs[i], server.edid_atom, XCB_ATOM_ANY, 0, kEdidLongs, false, false));
    connector_id_cookies.push_back(
        xcb_randr_get_output_property(c, outputs[i], server.connector_id_atom, XCB_ATOM_INTEGER, 0, 1, false, false));
  }
  // Called after the CRTC and output requests are queued, because it waits for its own replies;
  // called earlier, it would add a round trip before those went out.
  const auto providers_of = provider_names(c, providers.get(), stamp);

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
    // Switched-off CRTCs are kept too, with mode 0; nothing is filtered here.
    screen.crtcs.push_back(
        {.id = crtcs[i], .x = info->x, .y = info->y, .width = info->width, .height = info->height, .mode = info->mode});
  }
  for (int i = 0; i < output_count; ++i) {
    const auto info = own(xcb_randr_get_output_info_reply(c, output_cookies[i], &error));
    std::free(std::exchange(error, nullptr));
    // An output the driver gives no EDID simply has none; that is no error.
    const auto edid = own(xcb_randr_get_output_property_reply(c, edid_cookies[i], &error));
    std::free(std::exchange(error, nullptr));
    const auto connector_id = own(xcb_randr_get_output_property_reply(c, connector_id_cookies[i], &error));
    std::free(std::exchange(error, nullptr));
    // Tested after all three replies of this output have been taken, so that skipping it leaves
    // none of them behind.
    if (!info) {
      changed = true;
      continue;
    }
    changed |= info->status != XCB_RANDR_SET_CONFIG_SUCCESS;
    RandrOutput output{.id = outputs[i],
                       .name = std::string(reinterpret_cast<const char*>(xcb_randr_get_output_info_name(info.get())),
                                           xcb_randr_get_output_info_name_length(info.get())),
                       .crtc = info->crtc,
                       .edid = {},
                       .connector_id = connector_id_of(connector_id.get()),
                       .provider = {}};
    if (const auto provider = providers_of.find(outputs[i]); provider != providers_of.end()) {
      output.provider = provider->second;
    }
    // EDID data comes as 8-bit items, so the data length is a byte count. A missing property has
    // format 0 and leaves the EDID empty.
    if (edid && edid->format == 8) {
      const std::uint8_t* bytes = xcb_randr_get_output_property_data(edid.get());
      output.edid.assign(bytes, bytes + xcb_randr_get_output_property_data_length(edid.get()));
    }
    screen.outputs.push_back(std::move(output));
  }
  // One changed item discards the whole snapshot, as the rest may belong to a different layout.
  if (changed) return std::nullopt;
  return screen;
}

}  // namespace

RandrReader::RandrReader() = default;

RandrReader::~RandrReader() { disconnect(); }

namespace {

// False asks the server to create an atom it does not know yet, so NONE means that the request
// failed, not that the name is unused.
xcb_atom_t intern(xcb_connection_t* c, std::string_view name) {
  const auto atom = own(xcb_intern_atom_reply(c, xcb_intern_atom(c, false, name.size(), name.data()), nullptr));
  return atom ? atom->atom : xcb_atom_t{XCB_ATOM_NONE};
}

}  // namespace

// Returns 0 with connection_ and server_ ready, or a failure code with connection_ null again,
// which is what makes the next read_screen try anew.
int RandrReader::connect() {
  int screen_number = 0;
  connection_ = xcb_connect(nullptr, &screen_number);
  // xcb_connect returns an object even when it fails, and that object must still be released,
  // hence the disconnect.
  if (xcb_connection_has_error(connection_)) {
    disconnect();
    return ECONNREFUSED;
  }
  // A request of an extension the server lacks would close the connection.
  const xcb_query_extension_reply_t* randr = xcb_get_extension_data(connection_, &xcb_randr_id);
  if (!randr || !randr->present) {
    disconnect();
    // Null means the connection failed during the query; a non-null answer without the extension
    // means the server has no RandR at all.
    return randr ? kNoRandr13 : ECONNREFUSED;
  }
  xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
  // Walks to the screen the display name selected. If the number is past the last screen, rem
  // reaches 0 and the check below refuses the connection.
  for (int i = 0; i < screen_number && screens.rem > 0; ++i) xcb_screen_next(&screens);
  // The server answers with the highest version it has up to the one asked for.
  const auto version =
      own(xcb_randr_query_version_reply(connection_, xcb_randr_query_version(connection_, 1, 4), nullptr));
  server_ = {.root = screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_WINDOW_NONE},
             .edid_atom = intern(connection_, kEdidAtom),
             .connector_id_atom = intern(connection_, kConnectorIdAtom),
             .has_providers = version && version->major_version == 1 && version->minor_version >= 4};
  // Comes before the version check because a broken connection also leaves version null, and would
  // otherwise be reported as a server without RandR 1.3. A missing connector id atom is not fatal:
  // outputs then simply have no id.
  if (xcb_connection_has_error(connection_) || screens.rem == 0 || !server_.edid_atom) {
    disconnect();
    return ECONNREFUSED;
  }
  // Reading the current layout without making the server probe every output takes RandR 1.3.
  if (!version || version->major_version != 1 || version->minor_version < 3) {
    disconnect();
    return kNoRandr13;
  }
  return 0;
}

// Can be called repeatedly, since the pointer is cleared. It takes no lock itself; read_screen and
// connect call it with mutex_ already held.
void RandrReader::disconnect() {
  if (connection_) xcb_disconnect(connection_);
  connection_ = nullptr;
}

std::expected<RandrScreen, OsError> RandrReader::read_screen() {
  // Held for the whole read, connecting included, so that two threads do not open two connections
  // or replace the one in use.
  const std::lock_guard lock(mutex_);
  if (!connection_) {
    if (const int failure = connect()) return std::unexpected(OsError{failure});
  }
  // Retries at once, without a pause: each attempt fetches the resources again and so works with a
  // new stamp.
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto screen = read_once(connection_, server_);
    if (screen) return std::move(*screen);
    if (xcb_connection_has_error(connection_)) {
      // The next call connects again, to a server that may have come back.
      disconnect();
      return std::unexpected(OsError{ECONNRESET});
    }
  }
  // The connection is still good here and stays open for the next call.
  return std::unexpected(OsError{kLayoutChanging});
}

}  // namespace sorivane
