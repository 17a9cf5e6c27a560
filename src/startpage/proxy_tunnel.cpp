#include "startpage/proxy_tunnel.hpp"

#include "startpage/panel_address.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace pirsel::startpage {
namespace {

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

}  // namespace

bool tunnel_opens(const std::string& proxy, std::string_view host, std::uint16_t port,
                  std::chrono::milliseconds limit) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy || proxy.empty() || limit.count() <= 0) return false;
  CURL* handle = easy.get();
  // A plain "http" URL with a forced tunnel: libcurl sends CONNECT
  // host:port and, being asked to connect only, stops once the tunnel
  // stands, before the TLS handshake an "https" URL would start.
  const std::string url = "http://" + url_authority(host, port) + "/";
  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_PROXY, proxy.c_str());
  // The route is the system's decision; no_proxy from the environment
  // gets no second say.
  curl_easy_setopt(handle, CURLOPT_NOPROXY, "");
  curl_easy_setopt(handle, CURLOPT_HTTPPROXYTUNNEL, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECT_ONLY, 1L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limit.count()));
  curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
  // Checks run on the blocking pool: no signals for name-resolution timeouts.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  if (curl_easy_perform(handle) != CURLE_OK) return false;
  // A SOCKS proxy has no HTTP answer; an HTTP proxy's must be 2xx, which
  // libcurl already requires for a tunnel, and is checked again here.
  long connect_code = 0;
  curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connect_code);
  return connect_code == 0 || (connect_code >= 200 && connect_code < 300);
}

}  // namespace pirsel::startpage
