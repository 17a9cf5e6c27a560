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
std::string part(CURLU* handle, CURLUPart which, unsigned int flags = 0) {
  char* raw = nullptr;
  if (curl_url_get(handle, which, &raw, flags) != CURLUE_OK || raw == nullptr) return {};
  const std::unique_ptr<char, TextDeleter> text(raw);
  return text.get();
}

std::unique_ptr<CURLU, UrlDeleter> parsed(std::string_view url) {
  std::unique_ptr<CURLU, UrlDeleter> handle(curl_url());
  if (!handle) return nullptr;
  // No default scheme and no guessing: a relative or scheme-less text is
  // refused here rather than read against some base.
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return handle;
}

}  // namespace

bool is_package_url(std::string_view url) {
  const auto handle = parsed(url);
  if (!handle) return false;
  return part(handle.get(), CURLUPART_SCHEME) == "https" &&
         !part(handle.get(), CURLUPART_HOST).empty();
}

std::string package_file_name(std::string_view url) {
  const auto handle = parsed(url);
  if (!handle) return {};
  const std::string path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pirsel::update
