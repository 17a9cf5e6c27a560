#include "startpage/commands.hpp"

#include "build_settings.hpp"
#include "platform/log.hpp"
#include "startpage/panel_address.hpp"
#include "startpage/proxied_reachability.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace pirsel::startpage {
namespace {

// Runs one check on the blocking pool; a check that did not complete counts
// as unreachable. The task owns the host until it ends; the runtime
// outlives every task it runs.
platform::Task<bool> check(platform::TaskRuntime& runtime, PanelTarget target) {
  try {
    // Named before the await: see TaskRuntime::run_blocking.
    auto work = [target = std::move(target)] {
      return reachable_as_configured(*target.proxies, target.host, target.port, target.timeout);
    };
    co_return co_await runtime.run_blocking(std::move(work));
  } catch (...) {
    co_return false;
  }
}

platform::Task<void> check_and_answer(platform::TaskRuntime& runtime,
                                      std::shared_ptr<platform::CommandResponder> responder,
                                      PanelTarget target) {
  const bool answer = co_await check(runtime, std::move(target));
  responder->resolve(reachability_json(answer));
}

platform::Task<void> check_ahead(platform::TaskRuntime& runtime,
                                 std::shared_ptr<HeadStart> head_start, PanelTarget target) {
  const bool answer = co_await check(runtime, std::move(target));
  // Start-up timings are read from this record.
  log::debug(std::string("panel checked ahead: ") + reachability_json(answer));
  head_start->end(answer, HeadStart::Clock::now());
}

}  // namespace

std::string panel_address_json() {
  return nlohmann::json(panel_address(build::panel_host)).dump();
}

void answer_reachable(platform::TaskRuntime& runtime,
                      std::shared_ptr<platform::CommandResponder> responder, PanelTarget target) {
  runtime.spawn(check_and_answer(runtime, std::move(responder), std::move(target)));
}

PanelCheck::PanelCheck(PanelTarget target, HeadStart::Clock::duration fresh_for)
    : target_(std::move(target)), head_start_(std::make_shared<HeadStart>(fresh_for)) {}

void PanelCheck::start_early(platform::TaskRuntime& runtime) {
  head_start_->begin();
  runtime.spawn(check_ahead(runtime, head_start_, target_));
}

void PanelCheck::answer(platform::TaskRuntime& runtime,
                        std::shared_ptr<platform::CommandResponder> responder) {
  // Start-up timings are read from this record: it marks when the start
  // page's script has run.
  log::debug("panel reachability asked");
  if (head_start_->take(responder, HeadStart::Clock::now())) return;
  answer_reachable(runtime, std::move(responder), target_);
}

std::shared_ptr<PanelCheck> make_panel_check(std::shared_ptr<platform::ProxyResolver> proxies) {
  PanelTarget target{.host = std::string(build::panel_host),
                     .port = panel_port,
                     .timeout = panel_connect_timeout,
                     .proxies = std::move(proxies)};
  return std::make_shared<PanelCheck>(std::move(target), head_start_fresh_for);
}

}  // namespace pirsel::startpage
