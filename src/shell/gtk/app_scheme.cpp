/*
 * Answers page requests for the application scheme from the context's asset callback. Each URI
 * becomes an asset path; a found asset goes out with status 200, its MIME type and a security
 * policy extended by that path's script hashes, and all else ends as a not-found error.
 */
#include "shell/asset_serving.hpp"
#include "shell/gtk/gtk_internal.hpp"

namespace sorivane {
namespace {

void finish_missing(WebKitURISchemeRequest* request) {
  GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such asset");
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const GtkShellContext*>(data);
  const auto path = asset_path_of(webkit_uri_scheme_request_get_uri(request));
  // A URI without a path, an unset asset callback and an unknown asset all give an empty body, so
  // one check covers the three.
  const auto body = path && context.asset ? context.asset(*path) : std::nullopt;
  if (!body) return finish_missing(request);

  // g_bytes_new copies the data, so the stream stays valid after body goes out of scope.
  GBytes* bytes = g_bytes_new(body->data(), body->size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body->size()));
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  const std::string type(mime_type_for(*path));
  webkit_uri_scheme_response_set_content_type(response, type.c_str());
  const auto hashes = context.script_hashes ? context.script_hashes(*path) : std::vector<std::string>{};
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              policy_with_script_hashes(context.content_security_policy, hashes).c_str());
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // The response takes ownership of the headers, which is why they are not released with the
  // objects below.
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const GtkShellContext& shell_context) {
  const std::string scheme(kAppScheme);
  // WebKit keeps this bare pointer and no destroy callback is given, so shell_context must outlive
  // every request the web context serves.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<GtkShellContext*>(&shell_context),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace sorivane
