#include "platform/proxy.hpp"

#include <gtest/gtest.h>

namespace pirsel::platform {
namespace {

// Run with GIO's libproxy resolver and the proxy variables set by the test
// definition, as a desktop other than GNOME gives them.
TEST(GioProxyResolver, AnswersWhatTheEnvironmentsProxySettingsSay) {
  auto resolver = system_proxy_resolver();
  struct Case {
    const char* url;
    ProxyRoutes routes;
  };
  const Case cases[] = {
      {"https://panel.example/", {"http://proxy.example:3128"}},
      {"https://updates.example/latest.json", {"http://proxy.example:3128"}},
      {"https://inside.example/", {"direct://"}},
  };
  for (const auto& c : cases) {
    const auto routes = resolver->routes_for(c.url);
    ASSERT_TRUE(routes) << routes.error().text;
    EXPECT_EQ(routes.value(), c.routes) << c.url;
  }
}

}  // namespace
}  // namespace pirsel::platform
