#include "platform/proxy.hpp"
#include "platform/proxy_list_text.hpp"

#include <gtest/gtest.h>

namespace pirsel::platform {
namespace {

TEST(ProxyRoute, TheCurlOptionForEachKindOfRoute) {
  struct Case {
    const char* route;
    std::optional<std::string> option;
  };
  const Case cases[] = {
      // Empty, never absent: an absent option would let libcurl read the
      // environment's proxy variables after all.
      {"direct://", ""},
      {"DIRECT://", ""},
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"https://proxy.example:443", "https://proxy.example:443"},
      {"http://user:secret@proxy.example:3128", "http://user:secret@proxy.example:3128"},
      {"socks://127.0.0.1:1080", "socks5h://127.0.0.1:1080"},
      {"socks5://127.0.0.1:1080", "socks5h://127.0.0.1:1080"},
      {"socks4a://127.0.0.1:1080", "socks4a://127.0.0.1:1080"},
      {"socks4://127.0.0.1:1080", "socks4://127.0.0.1:1080"},
      {"ftp://proxy.example:21", std::nullopt},
      {"proxy.example:3128", std::nullopt},
      {"http://", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(curl_proxy_option(c.route), c.option) << c.route;
    EXPECT_EQ(is_direct(c.route), c.option && c.option->empty()) << c.route;
  }
}

TEST(ProxyRoute, CredentialsNeverReachATextForTheLog) {
  struct Case {
    const char* route;
    const char* shown;
  };
  const Case cases[] = {
      {"http://user:secret@proxy.example:3128", "http://***@proxy.example:3128"},
      {"socks5://user@127.0.0.1:1080/", "socks5://***@127.0.0.1:1080/"},
      {"http://us%40er:p@ss@proxy.example:3128", "http://***@proxy.example:3128"},
      {"http://proxy.example:3128/a@b", "http://proxy.example:3128/a@b"},
      {"http://proxy.example:3128", "http://proxy.example:3128"},
      {"direct://", "direct://"},
  };
  for (const auto& c : cases) EXPECT_EQ(redact_route(c.route), c.shown) << c.route;
}

TEST(WindowsProxyList, TheEntriesForTheUrlsSchemeInOrder) {
  struct Case {
    const char* list;
    ProxyRoutes routes;
  };
  const Case cases[] = {
      {"proxy.example:3128", {"http://proxy.example:3128"}},
      {"a.example:3128; b.example:8080", {"http://a.example:3128", "http://b.example:8080"}},
      {"a.example:3128 b.example:8080", {"http://a.example:3128", "http://b.example:8080"}},
      {"http=plain.example:80;https=secure.example:3128;socks=s.example:1080",
       {"http://secure.example:3128"}},
      {"HTTPS=secure.example:3128", {"http://secure.example:3128"}},
      {"http=plain.example:80;socks=s.example:1080", {"socks4://s.example:1080"}},
      {"http=plain.example:80", {"direct://"}},
      {"https=", {"direct://"}},
      {"https=https://tls.example:443", {"https://tls.example:443"}},
      {"", {"direct://"}},
      {" ; ", {"direct://"}},
  };
  for (const auto& c : cases) EXPECT_EQ(routes_from_proxy_list(c.list, "https"), c.routes) << c.list;
}

TEST(WindowsProxyList, BypassEntriesMatchWholeNamesWithWildcards) {
  struct Case {
    const char* list;
    const char* host;
    bool bypassed;
  };
  const Case cases[] = {
      {"panel.example", "panel.example", true},
      {"panel.example", "PANEL.Example", true},
      {"panel.example", "panel.example.net", false},
      {"panel.example", "xpanel.example", false},
      {"*.example", "panel.example", true},
      {"*.example", "example", false},
      {"10.*", "10.0.0.1", true},
      {"a.test; *.inside.example", "b.inside.example", true},
      {"<local>", "intranet", true},
      {"<local>", "panel.example", false},
      {"*", "anything.example", true},
      {"", "panel.example", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(on_bypass_list(c.list, c.host), c.bypassed) << c.list << " / " << c.host;
  }
}

}  // namespace
}  // namespace pirsel::platform
