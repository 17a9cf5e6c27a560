#include "lib/command_router.hpp"

#include "platform/window.hpp"

#include <string_view>

namespace pirsel::app {
namespace {

// The start page's report of what it shows. The answer carries nothing: the
// page goes on the same whether or not anything was announced.
void announce_start_page_state(platform::CommandInvocation& invocation,
                               startpage::StartPageAnnouncer& announcer) {
  const auto report = startpage::parse_state_report(invocation.arguments_json);
  if (!report) {
    invocation.responder->reject("durum_bildir: unknown state");
    return;
  }
  const auto text = announcer.announcement(*report);
  if (text && invocation.window != nullptr) invocation.window->announce(*text);
  invocation.responder->resolve("null");
}

}  // namespace

bool route_command(platform::CommandInvocation& invocation, platform::TaskRuntime& tasks,
                   startpage::PanelCheck& panel_check, startpage::StartPageAnnouncer& announcer) {
  const std::string_view name = invocation.name;
  if (name == "panel_adresi") {
    invocation.responder->resolve(startpage::panel_address_json());
    return true;
  }
  if (name == "panel_ulasilabilir") {
    panel_check.answer(tasks, invocation.responder);
    return true;
  }
  if (name == "durum_bildir") {
    announce_start_page_state(invocation, announcer);
    return true;
  }
  return false;
}

}  // namespace pirsel::app
