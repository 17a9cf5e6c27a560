#pragma once

// Answers to custom-scheme requests. Only the GTK backend includes this.

#include <webkit2/webkit2.h>

#include <string_view>
#include <utility>
#include <vector>

namespace pirsel::platform::gtk {

struct SchemeReply {
  guint status = 200;
  std::string_view content_type;
  // Owned by the caller; the reply takes its own reference.
  GBytes* body = nullptr;
  std::vector<std::pair<std::string_view, std::string_view>> headers;
};

// Finishes the request with that reply. UI thread only.
void finish_request(WebKitURISchemeRequest* request, const SchemeReply& reply);

// A short text reply, for errors.
void finish_request_with_text(WebKitURISchemeRequest* request, guint status,
                              std::string_view content_type, std::string_view text,
                              std::vector<std::pair<std::string_view, std::string_view>> headers = {});

}  // namespace pirsel::platform::gtk
