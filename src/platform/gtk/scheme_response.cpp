/*
 * Builds a WebKit response from a status, content type, body and headers and finishes the scheme
 * request with it; the text variant wraps its text in a temporary GBytes and takes the same path.
 */
#include "platform/gtk/scheme_response.hpp"

#include <string>

namespace pirsel::platform::gtk {

void finish_request(WebKitURISchemeRequest* request, const SchemeReply& reply) {
  GInputStream* stream = g_memory_input_stream_new_from_bytes(reply.body);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(reply.body)));
  webkit_uri_scheme_response_set_status(response, reply.status, nullptr);
  // A string_view need not end in a null byte, so it is copied into a string before the C call.
  const std::string content_type(reply.content_type);
  webkit_uri_scheme_response_set_content_type(response, content_type.c_str());

  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Replies are made per request and must never be answered from a cache.
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  for (const auto& [name, value] : reply.headers) {
    // Appending never replaces: a Cache-Control entry in the reply would go out beside the
    // no-store one.
    soup_message_headers_append(headers, std::string(name).c_str(), std::string(value).c_str());
  }
  // The response takes ownership of the headers, so they are not released below, unlike the stream
  // and the response.
  webkit_uri_scheme_response_set_http_headers(response, headers);

  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void finish_request_with_text(WebKitURISchemeRequest* request, guint status,
                              std::string_view content_type, std::string_view text,
                              std::vector<std::pair<std::string_view, std::string_view>> headers) {
  GBytes* body = g_bytes_new(text.data(), text.size());
  finish_request(request, {status, content_type, body, std::move(headers)});
  g_bytes_unref(body);
}

}  // namespace pirsel::platform::gtk
