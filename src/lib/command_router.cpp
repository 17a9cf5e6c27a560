#include "lib/command_router.hpp"

#include <string_view>

namespace pirsel::app {

bool route_command(platform::CommandInvocation& invocation, platform::TaskRuntime& tasks,
                   startpage::PanelCheck& panel_check) {
  const std::string_view name = invocation.name;
  if (name == "panel_adresi") {
    invocation.responder->resolve(startpage::panel_address_json());
    return true;
  }
  if (name == "panel_ulasilabilir") {
    panel_check.answer(tasks, invocation.responder);
    return true;
  }
  return false;
}

}  // namespace pirsel::app
