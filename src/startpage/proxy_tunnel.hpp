#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace pirsel::startpage {

// Asks one proxy, in libcurl's form (see platform::curl_proxy_option), for a
// tunnel to host:port and closes it as soon as it stands. An HTTP proxy must
// answer its CONNECT with a 2xx status, a SOCKS proxy must report its own
// success; nothing is sent inside the tunnel, so no TLS handshake and no
// request reaches the host. A refusal, a demand for authentication (407),
// an answer that is not HTTP or silence past `limit` gives false.
bool tunnel_opens(const std::string& proxy, std::string_view host, std::uint16_t port,
                  std::chrono::milliseconds limit);

}  // namespace pirsel::startpage
