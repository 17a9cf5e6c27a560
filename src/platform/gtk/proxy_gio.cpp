#include "platform/proxy.hpp"

#include <gio/gio.h>

namespace pirsel::platform {
namespace {

// GIO's default resolver: glib-networking's GNOME one (the desktop's proxy
// settings and PAC) under GNOME, libproxy's (the proxy environment
// variables) elsewhere. The web view's network process asks the same one.
class GioProxyResolver final : public ProxyResolver {
 public:
  Result<ProxyRoutes> routes_for(const std::string& url) override {
    GError* error = nullptr;
    gchar** found = g_proxy_resolver_lookup(g_proxy_resolver_get_default(), url.c_str(), nullptr,
                                            &error);
    if (found == nullptr) {
      std::string reason = error != nullptr ? error->message : "no answer";
      g_clear_error(&error);
      return make_error("the system's proxy settings gave no answer for " + url + ": " + reason);
    }
    ProxyRoutes routes;
    for (gchar** entry = found; *entry != nullptr; ++entry) routes.emplace_back(*entry);
    g_strfreev(found);
    if (routes.empty()) routes.emplace_back(direct_route);
    return routes;
  }
};

}  // namespace

std::shared_ptr<ProxyResolver> system_proxy_resolver() {
  return std::make_shared<GioProxyResolver>();
}

}  // namespace pirsel::platform
