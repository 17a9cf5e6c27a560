#include "startpage/commands.hpp"
#include "startpage/head_start.hpp"

#include "test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;
using testing::BoundSocket;
using testing::NoUi;
using testing::RecordingResponder;
using Clock = HeadStart::Clock;

constexpr auto fresh_for = 5s;

// What a question gets: not taken, taken and waiting, or taken and answered.
std::string outcome(HeadStart& head_start, Clock::time_point now) {
  auto responder = std::make_shared<RecordingResponder>();
  auto answer = responder->answer();
  if (!head_start.take(responder, now)) return "not taken";
  if (answer.wait_for(0s) != std::future_status::ready) return "waiting";
  return answer.get();
}

TEST(HeadStart, OnlyTheFirstQuestionIsAnsweredAndOnlyWhileTheAnswerIsFresh) {
  const auto t0 = Clock::now();
  struct Case {
    const char* what;
    bool begun;
    std::optional<bool> ended;  // the check's answer, when it ended at t0
    Clock::duration asked_after;
    std::vector<std::string> outcomes;  // of two questions in a row
  };
  const Case cases[] = {
      {"no check was begun", false, std::nullopt, 0s, {"not taken", "not taken"}},
      {"the check still runs", true, std::nullopt, 0s, {"waiting", "not taken"}},
      {"ended reachable just now", true, true, 1s, {"resolve true", "not taken"}},
      {"ended unreachable just now", true, false, 1s, {"resolve false", "not taken"}},
      {"ended exactly at the limit", true, true, fresh_for, {"resolve true", "not taken"}},
      {"ended too long ago", true, true, fresh_for + 1ms, {"not taken", "not taken"}},
  };
  for (const auto& c : cases) {
    HeadStart head_start(fresh_for);
    if (c.begun) head_start.begin();
    if (c.ended) head_start.end(*c.ended, t0);
    std::vector<std::string> seen;
    for (int question = 0; question < 2; ++question) {
      seen.push_back(outcome(head_start, t0 + c.asked_after));
    }
    EXPECT_EQ(seen, c.outcomes) << c.what;
  }
}

TEST(HeadStart, AQuestionTakenWhileTheCheckRunsIsAnsweredWhenItEnds) {
  HeadStart head_start(fresh_for);
  head_start.begin();
  auto responder = std::make_shared<RecordingResponder>();
  auto answer = responder->answer();
  ASSERT_TRUE(head_start.take(responder, Clock::now()));
  EXPECT_EQ(answer.wait_for(0s), std::future_status::timeout);

  head_start.end(true, Clock::now());
  ASSERT_EQ(answer.wait_for(0s), std::future_status::ready);
  EXPECT_EQ(answer.get(), "resolve true");
  // The answer went to that question; the next one gets a check of its own.
  EXPECT_EQ(outcome(head_start, Clock::now()), "not taken");
}

TEST(PanelCheck, TheFirstQuestionUsesTheEarlyConnectionAndLaterOnesConnectAgain) {
  BoundSocket listening(true);
  ASSERT_TRUE(listening.ok());
  NoUi ui;
  platform::TaskRuntime runtime(ui);
  PanelCheck check({.host = "127.0.0.1", .port = listening.port(), .timeout = 2s,
                    .proxies = std::make_shared<testing::FixedRoutes>()},
                   fresh_for);

  check.start_early(runtime);
  // The early check has connected: whether it still runs or has ended, it
  // now answers the first question.
  ASSERT_TRUE(listening.has_pending_connection(10'000));
  for (int question = 0; question < 2; ++question) {
    auto responder = std::make_shared<RecordingResponder>();
    auto answer = responder->answer();
    check.answer(runtime, responder);
    ASSERT_EQ(answer.wait_for(10s), std::future_status::ready) << question;
    EXPECT_EQ(answer.get(), "resolve true") << question;
    // Exactly one connection for each question, closed without a byte.
    ASSERT_TRUE(listening.has_pending_connection(0)) << question;
    EXPECT_EQ(listening.accept_and_count_bytes(), 0) << question;
    EXPECT_FALSE(listening.has_pending_connection(0)) << question;
  }
}

}  // namespace
}  // namespace pirsel::startpage
