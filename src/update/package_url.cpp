#include "update/package_url.hpp"

#include <curl/curl.h>

#include <memory>
#include <string>

namespace pirsel::update {
namespace {

struct UrlDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
struct TextDeleter {
  void operator()(char* text) const { curl_free(text); }
};

// One part of the parsed URL, or an empty text when it has none.
std::string part(CURLU* handle, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(handle, which, &raw, 0) != CURLUE_OK || raw == nullptr) return {};
  const std::unique_ptr<char, TextDeleter> text(raw);
  return text.get();
}

}  // namespace

bool is_package_url(std::string_view url) {
  const std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return false;
  // No default scheme and no guessing: a relative or scheme-less text is
  // refused here rather than read against some base.
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
  return part(handle.get(), CURLUPART_SCHEME) == "https" &&
         !part(handle.get(), CURLUPART_HOST).empty();
}

}  // namespace pirsel::update
