#include "startpage/commands.hpp"

#include "build_settings.hpp"
#include "test_sockets.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <mutex>

namespace pirsel::startpage {
namespace {

using namespace std::chrono_literals;
using testing::BoundSocket;

// The checks never touch the UI thread; a dispatcher that runs nothing
// proves it, since a posted closure would leave the task hanging.
class NoUi final : public platform::UiDispatcher {
 public:
  void post(std::function<void()>) override {}
};

class RecordingResponder final : public platform::CommandResponder {
 public:
  void resolve(std::string json) override { settle("resolve " + json); }
  void reject(std::string message) override { settle("reject " + message); }
  std::future<std::string> answer() { return promise_.get_future(); }

 private:
  void settle(std::string text) {
    std::lock_guard lock(mutex_);
    if (!settled_) promise_.set_value(std::move(text));
    settled_ = true;
  }
  std::mutex mutex_;
  bool settled_ = false;
  std::promise<std::string> promise_;
};

TEST(StartPageCommands, ReachabilityAnswersTrueOrFalseAndNeverAnError) {
  BoundSocket listening(true);
  BoundSocket refusing(false);
  ASSERT_TRUE(listening.ok() && refusing.ok());
  struct Case {
    std::string host;
    std::uint16_t port;
    const char* answer;
  };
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
    answer_reachable(runtime, responder, c.host, c.port, 2s);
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
