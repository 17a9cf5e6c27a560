#include "config/context.hpp"

#include "build_settings.hpp"
#include "config/embedded.hpp"
#include "config/permissions.hpp"
#include "config/semver.hpp"

#include <string>

namespace pirsel::config {

Result<platform::Context> build_context() { return build_context_for(build::version); }

Result<platform::Context> build_context_for(std::string_view version_text) {
  auto version = parse_semver(version_text);
  if (!version) {
    return make_error("the application version \"" + std::string(version_text) +
                      "\" is not a semantic version: " + version.error().text);
  }

  platform::Context context;
  context.product_name = "Pirsel";
  context.identifier = "com.morvayazilim.pirsel";
  context.facility_settings = {
      {"updater",
       {{"endpoints", {std::string(build::update_endpoint)}},
        {"pubkey", std::string(build::update_pubkey)},
        {"windows", {{"installMode", "passive"}}}}},
  };
  context.package = {
      .name = "Pirsel",
      .version = version.value().to_string(),
      .authors = "Morva Yazılım",
      .description = "Pirsel masaüstü uygulaması: " + std::string(build::panel_host) +
                     " panelini kendi penceresinde açar",
      .package_name = "morva-pirsel",
  };
  context.permissions = permission_set();
  context.assets = embedded_assets();
  context.default_icon = embedded_icon();
  return context;
}

}  // namespace pirsel::config
