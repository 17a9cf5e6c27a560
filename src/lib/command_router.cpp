#include "lib/command_router.hpp"

#include "build_settings.hpp"
#include "startpage/panel_address.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace pirsel::app {

bool route_command(platform::CommandInvocation& invocation) {
  const std::string_view name = invocation.name;
  if (name == "panel_adresi") {
    invocation.responder->resolve(
        nlohmann::json(startpage::panel_address(build::panel_host)).dump());
    return true;
  }
  return false;
}

}  // namespace pirsel::app
