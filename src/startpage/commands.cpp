#include "startpage/commands.hpp"

#include "build_settings.hpp"
#include "platform/log.hpp"
#include "startpage/panel_address.hpp"
#include "startpage/reachability.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace pirsel::startpage {
namespace {

// Runs one check on the blocking pool; a check that did not complete counts
// as unreachable. The task owns the host until it ends; the runtime
// outlives every task it runs.
platform::Task<bool> check(platform::TaskRuntime& runtime, std::string host, std::uint16_t port,
                           std::chrono::milliseconds timeout) {
  try {
    // Named before the await: see TaskRuntime::run_blocking.
    auto work = [host = std::move(host), port, timeout] { return reachable(host, port, timeout); };
    co_return co_await runtime.run_blocking(std::move(work));
  } catch (...) {
    co_return false;
  }
}

platform::Task<void> check_and_answer(platform::TaskRuntime& runtime,
                                      std::shared_ptr<platform::CommandResponder> responder,
                                      std::string host, std::uint16_t port,
                                      std::chrono::milliseconds timeout) {
  const bool answer = co_await check(runtime, std::move(host), port, timeout);
  responder->resolve(reachability_json(answer));
}

platform::Task<void> check_ahead(platform::TaskRuntime& runtime,
                                 std::shared_ptr<HeadStart> head_start, std::string host,
                                 std::uint16_t port, std::chrono::milliseconds timeout) {
  const bool answer = co_await check(runtime, std::move(host), port, timeout);
  // Start-up timings are read from this record.
  log::debug(std::string("panel checked ahead: ") + reachability_json(answer));
  head_start->end(answer, HeadStart::Clock::now());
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

PanelCheck::PanelCheck(std::string host, std::uint16_t port, std::chrono::milliseconds timeout,
                       HeadStart::Clock::duration fresh_for)
    : host_(std::move(host)),
      port_(port),
      timeout_(timeout),
      head_start_(std::make_shared<HeadStart>(fresh_for)) {}

void PanelCheck::start_early(platform::TaskRuntime& runtime) {
  head_start_->begin();
  runtime.spawn(check_ahead(runtime, head_start_, host_, port_, timeout_));
}

void PanelCheck::answer(platform::TaskRuntime& runtime,
                        std::shared_ptr<platform::CommandResponder> responder) {
  // Start-up timings are read from this record: it marks when the start
  // page's script has run.
  log::debug("panel reachability asked");
  if (head_start_->take(responder, HeadStart::Clock::now())) return;
  answer_reachable(runtime, std::move(responder), host_, port_, timeout_);
}

std::shared_ptr<PanelCheck> make_panel_check() {
  return std::make_shared<PanelCheck>(std::string(build::panel_host), panel_port,
                                      panel_connect_timeout, head_start_fresh_for);
}

}  // namespace pirsel::startpage
