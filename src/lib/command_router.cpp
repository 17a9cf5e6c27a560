#include "lib/command_router.hpp"

#include "startpage/commands.hpp"

#include <string_view>

namespace pirsel::app {

bool route_command(platform::CommandInvocation& invocation, platform::TaskRuntime& tasks) {
  const std::string_view name = invocation.name;
  if (name == "panel_adresi") {
    invocation.responder->resolve(startpage::panel_address_json());
    return true;
  }
  if (name == "panel_ulasilabilir") {
    startpage::answer_panel_reachable(tasks, invocation.responder);
    return true;
  }
  return false;
}

}  // namespace pirsel::app
