#include "startpage/commands.hpp"

#include "build_settings.hpp"
#include "startpage/panel_address.hpp"
#include "startpage/reachability.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace pirsel::startpage {
namespace {

// The task owns its responder and host until it ends; the runtime outlives
// every task it runs.
platform::Task<void> check_and_answer(platform::TaskRuntime& runtime,
                                      std::shared_ptr<platform::CommandResponder> responder,
                                      std::string host, std::uint16_t port,
                                      std::chrono::milliseconds timeout) {
  bool answer = false;
  try {
    // Named before the await: see TaskRuntime::run_blocking.
    auto check = [host = std::move(host), port, timeout] { return reachable(host, port, timeout); };
    answer = co_await runtime.run_blocking(std::move(check));
  } catch (...) {
    // A check that did not complete counts as unreachable.
    answer = false;
  }
  responder->resolve(answer ? "true" : "false");
}

}  // namespace

std::string panel_address_json() {
  return nlohmann::json(panel_address(build::panel_host)).dump();
}

void answer_reachable(platform::TaskRuntime& runtime,
                      std::shared_ptr<platform::CommandResponder> responder, std::string host,
                      std::uint16_t port, std::chrono::milliseconds timeout) {
  runtime.spawn(check_and_answer(runtime, std::move(responder), std::move(host), port, timeout));
}

void answer_panel_reachable(platform::TaskRuntime& runtime,
                            std::shared_ptr<platform::CommandResponder> responder) {
  answer_reachable(runtime, std::move(responder), std::string(build::panel_host), panel_port,
                   panel_connect_timeout);
}

}  // namespace pirsel::startpage
