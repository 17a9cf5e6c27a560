#include "lib/command_router.hpp"

#include "../panel/fakes.hpp"
#include "build_settings.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pirsel::app {
namespace {

class RecordingResponder final : public platform::CommandResponder {
 public:
  void resolve(std::string json) override { answers.push_back("resolve " + json); }
  void reject(std::string message) override { answers.push_back("reject " + message); }
  std::vector<std::string> answers;
};

// Runs UI work at once; the routed commands under test never need the UI.
class ImmediateUi final : public platform::UiDispatcher {
 public:
  void post(std::function<void()> work) override { work(); }
};

// The routed commands under test never ask for the panel's routes.
class NoRoutes final : public platform::ProxyResolver {
 public:
  Result<platform::ProxyRoutes> routes_for(const std::string&) override {
    return make_error("not asked in these tests");
  }
};

class CommandRouterTest : public testing::Test {
 protected:
  bool route(platform::CommandInvocation& invocation) {
    return route_command(invocation, tasks_, *panel_check_, announcer_);
  }

 private:
  ImmediateUi ui_;
  platform::TaskRuntime tasks_{ui_, 1, 1};
  std::shared_ptr<startpage::PanelCheck> panel_check_ = startpage::make_panel_check(std::make_shared<NoRoutes>());
  startpage::StartPageAnnouncer announcer_{"panel.example"};
};

platform::CommandInvocation invocation_of(std::string name,
                                          const std::shared_ptr<RecordingResponder>& responder) {
  platform::CommandInvocation invocation;
  invocation.name = std::move(name);
  invocation.arguments_json = "{}";
  invocation.origin = "pirsel://localhost";
  invocation.window_label = "main";
  invocation.responder = responder;
  return invocation;
}

TEST_F(CommandRouterTest, PanelAddressAnswersTheBuildsPanelAddressAsAJsonString) {
  auto responder = std::make_shared<RecordingResponder>();
  auto invocation = invocation_of("panel_adresi", responder);

  ASSERT_TRUE(route(invocation));

  ASSERT_EQ(responder->answers.size(), 1u);
  const std::string prefix = "resolve ";
  ASSERT_TRUE(responder->answers[0].starts_with(prefix));
  const auto answer = nlohmann::json::parse(responder->answers[0].substr(prefix.size()));
  ASSERT_TRUE(answer.is_string());
  EXPECT_EQ(answer.get<std::string>(), "https://" + std::string(build::panel_host) + "/");
}

TEST_F(CommandRouterTest, StateReportsAreAnnouncedOnTheCallingWindowOnce) {
  panel::testing::FakeWindow window;
  std::vector<std::string> answers;
  for (const char* arguments : {R"({"durum":"basarisiz"})", R"({"durum":"basarisiz"})",
                                R"({"durum":"bilinmeyen"})", R"({"durum":"aciliyor"})"}) {
    auto responder = std::make_shared<RecordingResponder>();
    auto invocation = invocation_of("durum_bildir", responder);
    invocation.arguments_json = arguments;
    invocation.window = &window;
    ASSERT_TRUE(route(invocation));
    ASSERT_EQ(responder->answers.size(), 1u);
    answers.push_back(responder->answers[0]);
  }
  EXPECT_EQ(answers, (std::vector<std::string>{"resolve null", "resolve null",
                                                "reject durum_bildir: unknown state",
                                                "resolve null"}));
  EXPECT_EQ(window.announced,
            (std::vector<std::string>{"Bağlantı kurulamadı. İnternet bağlantısı yok ya da "
                                      "panel.example adresine şu an ulaşılamıyor.",
                                      "Açılıyor…"}));
}

class UnroutedName : public CommandRouterTest,
                     public testing::WithParamInterface<std::string> {};

TEST_P(UnroutedName, IsLeftToTheLayerWithoutAnAnswer) {
  auto responder = std::make_shared<RecordingResponder>();
  auto invocation = invocation_of(GetParam(), responder);

  EXPECT_FALSE(route(invocation));
  EXPECT_TRUE(responder->answers.empty());
}

INSTANTIATE_TEST_SUITE_P(Names, UnroutedName,
                         testing::Values("Panel_adresi", "PANEL_ADRESI", "panel_adresi ",
                                         " panel_adresi", "panel_adres", "panel-adresi",
                                         std::string("panel_adresi\0", 13), "",
                                         "bilinmeyen_komut"));

}  // namespace
}  // namespace pirsel::app
