/*
 * Runs the start page's commands as the page would see them: the reachability answer arrives
 * through a responder as "resolve true" or "resolve false", and the panel address arrives as JSON
 * text.
 */
#include "startpage/commands.hpp"

#include "build_settings.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;
using testing::BoundSocket;
using testing::NoUi;
using testing::RecordingResponder;

TEST(StartPageCommands, ReachabilityAnswersTrueOrFalseAndNeverAnError) {
  BoundSocket listening(true);
  BoundSocket refusing(false);
  ASSERT_TRUE(listening.ok() && refusing.ok());
  struct Case {
    std::string host;
    std::uint16_t port;
    const char* answer;
  };
  // Names under .invalid are reserved and do not resolve, so the last case is a failed lookup; it
  // borrows the listening port to rule the port out as the cause.
  const Case cases[] = {
      {"127.0.0.1", listening.port(), "resolve true"},
      {"127.0.0.1", refusing.port(), "resolve false"},
      {"pirsel-reachability.invalid", listening.port(), "resolve false"},
  };
  NoUi ui;
  platform::TaskRuntime runtime(ui);
  for (const auto& c : cases) {
    auto responder = std::make_shared<RecordingResponder>();
    auto answer = responder->answer();
    answer_reachable(runtime, responder,
                     {.host = c.host, .port = c.port, .timeout = 2s,
                      .proxies = std::make_shared<testing::FixedRoutes>()});
    // Waits well beyond the 2 s timeout of the check, so a missing answer fails the test instead
    // of blocking it in get().
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << c.host << ":" << c.port;
    EXPECT_EQ(answer.get(), c.answer) << c.host << ":" << c.port;
  }
}

TEST(StartPageCommands, PanelAddressIsAJsonStringOfTheLiveHost) {
  const auto parsed = nlohmann::json::parse(panel_address_json());
  ASSERT_TRUE(parsed.is_string());
  EXPECT_EQ(parsed.get<std::string>(), "https://" + std::string(build::panel_host) + "/");
}

}  // namespace
}  // namespace pirsel::startpage
