#include "update/package_url.hpp"

#include <curl/curl.h>

#include <cctype>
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

using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// The URL as libcurl reads it, with no default scheme and no guessing: a
// relative or scheme-less text is refused rather than read against some
// base.
UrlHandle parsed(std::string_view url) {
  UrlHandle handle(curl_url());
  if (!handle) return nullptr;
  const std::string text(url);
  if (curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return nullptr;
  return handle;
}

std::string lower(std::string text) {
  for (auto& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

bool is_https_with_host(const UrlHandle& handle) {
  return handle && part(handle.get(), CURLUPART_SCHEME) == "https" &&
         !part(handle.get(), CURLUPART_HOST).empty();
}

}  // namespace

bool is_under_base(std::string_view url, std::string_view base) {
  const auto file = parsed(url);
  const auto folder = parsed(base);
  if (!is_https_with_host(file) || !is_https_with_host(folder)) return false;
  // A base with a query or a fragment names no folder.
  if (!part(folder.get(), CURLUPART_QUERY).empty() ||
      !part(folder.get(), CURLUPART_FRAGMENT).empty()) {
    return false;
  }
  if (lower(part(file.get(), CURLUPART_HOST)) != lower(part(folder.get(), CURLUPART_HOST)) ||
      part(file.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT) !=
          part(folder.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) {
    return false;
  }
  std::string folder_path = part(folder.get(), CURLUPART_PATH);
  if (folder_path.empty() || folder_path.back() != '/') folder_path += '/';
  const std::string file_path = part(file.get(), CURLUPART_PATH);
  return file_path.size() > folder_path.size() && file_path.starts_with(folder_path);
}

bool is_package_url(std::string_view url) { return is_https_with_host(parsed(url)); }

std::string package_file_name(std::string_view url) {
  const auto handle = parsed(url);
  if (!handle) return {};
  const std::string path = part(handle.get(), CURLUPART_PATH, CURLU_URLDECODE);
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace pirsel::update
