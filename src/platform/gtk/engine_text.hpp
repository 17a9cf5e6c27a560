#pragma once

// Small conversions of the engine's C strings shared by the window's files.

#include <webkit2/webkit2.h>

#include <string>

namespace pirsel::platform::gtk {

inline std::string text_or_empty(const char* text) {
  return text ? std::string(text) : std::string();
}

inline std::string request_uri(WebKitURIRequest* request) {
  return request ? text_or_empty(webkit_uri_request_get_uri(request)) : std::string();
}

}  // namespace pirsel::platform::gtk
