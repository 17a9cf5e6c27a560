#pragma once

#include <string>
#include <string_view>

namespace pirsel::update {

// Whether a manifest's package URL is one the updater may fetch: absolute,
// over https, with a host, as libcurl (which fetches it) reads it. A package
// is only ever fetched over TLS, so a manifest that names anything else is
// refused when it is read instead of failing once the user has said yes.
bool is_package_url(std::string_view url);

// Whether a package URL lies under a base URL as libcurl reads both: https
// both, the same host and port, and a path inside the base's folder after
// dot segments are resolved ("https://h/r/" holds "https://h/r/a.deb" but
// not "https://h/r/../x.deb" or "https://h/ra.deb").
bool is_under_base(std::string_view url, std::string_view base);

// The last segment of the URL's path, percent-decoded ("pirsel_2.0.0_amd64.deb"
// for "https://cdn.example/p/pirsel_2.0.0_amd64.deb?t=1"), or an empty text
// when the URL has none.
std::string package_file_name(std::string_view url);

}  // namespace pirsel::update
