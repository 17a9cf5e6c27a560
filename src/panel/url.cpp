/*
 * Splits a URL into a lower-case scheme and host with libcurl and answers none where the reading
 * is in doubt. parse_url tries the whole URL first; when libcurl objects to the slashes,
 * parse_opaque reads the scheme alone. Handles and strings from libcurl are held in unique_ptr
 * types with its own release functions, so each early return frees them.
 */
#include "panel/url.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <memory>

namespace pirsel::panel {
namespace {

struct UrlHandleDeleter {
  void operator()(CURLU* handle) const { curl_url_cleanup(handle); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Strings from curl_url_get must go back through curl_free, not delete.
struct CurlTextDeleter {
  void operator()(char* text) const { curl_free(text); }
};
using CurlText = std::unique_ptr<char, CurlTextDeleter>;

// A part the URL does not have gives none, the same as a failed read.
std::optional<std::string> part(CURLU* handle, CURLUPart which) {
  char* raw = nullptr;
  if (curl_url_get(handle, which, &raw, 0) != CURLUE_OK || raw == nullptr) return std::nullopt;
  CurlText text(raw);
  return std::string(text.get());
}

std::string lower_ascii(std::string text) {
  // Only A to Z are changed, so the result does not depend on the locale and other bytes stay as
  // they are.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return text;
}

bool has_backslash(const std::optional<std::string>& text) {
  return text && text->find('\\') != std::string::npos;
}

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Schemes that the URL Standard always gives an authority.
bool needs_authority(std::string_view scheme) {
  static constexpr std::array<std::string_view, 6> special = {"http", "https", "ftp",
                                                              "ws",   "wss",   "file"};
  return std::find(special.begin(), special.end(), scheme) != special.end();
}

// A URL without an authority: the parser checks the text before the first
// colon as a scheme.
std::optional<ParsedUrl> parse_opaque(std::string_view url) {
  // For "mailto:a@b" the colon is at 6 and "mailto" is checked; what follows is not looked at.
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const std::string scheme(url.substr(0, colon));
  UrlHandle handle(curl_url());
  if (!handle ||
      curl_url_set(handle.get(), CURLUPART_SCHEME, scheme.c_str(), CURLU_NON_SUPPORT_SCHEME) !=
          CURLUE_OK) {
    return std::nullopt;
  }
  auto normalised = part(handle.get(), CURLUPART_SCHEME);
  if (!normalised) return std::nullopt;
  ParsedUrl parsed{lower_ascii(std::move(*normalised)), std::nullopt};
  // Refuses text such as "https:panel", which a browser would still read as having a host.
  if (needs_authority(parsed.scheme)) return std::nullopt;
  return parsed;
}

}  // namespace

std::optional<ParsedUrl> parse_url(std::string_view url) {
  // libcurl reads a C string: it would judge only the text before a NUL
  // byte, while the rest of the URL could name another host.
  if (url.find('\0') != std::string_view::npos) return std::nullopt;
  const std::string text(url);
  UrlHandle handle(curl_url());
  if (!handle) return std::nullopt;
  // The flag lets through schemes libcurl has no protocol for, such as the program's own asset
  // scheme.
  const CURLUcode code =
      curl_url_set(handle.get(), CURLUPART_URL, text.c_str(), CURLU_NON_SUPPORT_SCHEME);
  if (code == CURLUE_BAD_SLASHES) return parse_opaque(url);
  if (code != CURLUE_OK) return std::nullopt;

  auto scheme = part(handle.get(), CURLUPART_SCHEME);
  if (!scheme) return std::nullopt;
  // For the authority a\@b libcurl takes b as the host, while a browser goes to a.
  if (has_backslash(part(handle.get(), CURLUPART_USER)) ||
      has_backslash(part(handle.get(), CURLUPART_PASSWORD))) {
    return std::nullopt;
  }
  ParsedUrl parsed{lower_ascii(std::move(*scheme)), std::nullopt};
  if (auto host = part(handle.get(), CURLUPART_HOST)) {
    if (!is_ascii(*host) || host->find('\\') != std::string::npos) return std::nullopt;
    parsed.host = lower_ascii(std::move(*host));
  } else if (needs_authority(parsed.scheme) && parsed.scheme != "file") {
    return std::nullopt;
  }
  return parsed;
}

}  // namespace pirsel::panel
