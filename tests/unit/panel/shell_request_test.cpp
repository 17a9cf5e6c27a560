/*
 * Covers the requests a page sends to the shell through its window title. parse_shell_request
 * splits a title with the right prefix into a command and the page's saved title; on_title_changed
 * puts that saved title back by a script and then records, announces or starts what the command
 * asks for. ActionLog supplies actions that note their calls, and the fake window and the captured
 * log keep the scripts, announcements and records to compare.
 */
#include "panel/shell_request.hpp"

#include "fakes.hpp"
#include "panel/page_script.hpp"

#include <gtest/gtest.h>

namespace pirsel::panel {
namespace {

using testing::CapturedLog;
using testing::FakeWindow;
using testing::info_record;
using testing::warn_record;

// The first bar ends the command, the second ends the stamp, and what follows is the saved title,
// further bars included: "tam-ekran|1|A | B" gives "A | B", and "|||" gives an empty command with
// the title "|". Nothing is trimmed, and a part that is absent reads as empty.
TEST(ShellRequestReading, SplitsCommandStampAndSavedTitle) {
  struct Case {
    std::string title;
    std::string command;
    std::string saved_title;
  };
  const Case cases[] = {
      {"PIRSEL-KABUK:yazdir|1700000000000|Satış Raporu", "yazdir", "Satış Raporu"},
      {"PIRSEL-KABUK:tam-ekran|1|A | B", "tam-ekran", "A | B"},
      {"PIRSEL-KABUK:yazdir", "yazdir", ""},
      {"PIRSEL-KABUK:yazdir|1700000000000", "yazdir", ""},
      {"PIRSEL-KABUK:yazdir||", "yazdir", ""},
      {"PIRSEL-KABUK:", "", ""},
      {"PIRSEL-KABUK:|||", "", "|"},
      {"PIRSEL-KABUK: Yazdir |x| kaydedilen ", " Yazdir ", " kaydedilen "},
      {"PIRSEL-KABUK:yenile|1|PIRSEL-KABUK:yazdir|2|Eski", "yenile", "PIRSEL-KABUK:yazdir|2|Eski"},
  };
  for (const auto& c : cases) {
    const auto request = parse_shell_request(c.title);
    ASSERT_TRUE(request) << c.title;
    EXPECT_EQ(request->command, c.command) << c.title;
    EXPECT_EQ(request->saved_title, c.saved_title) << c.title;
  }
  // The prefix must match exactly from the first character. A leading space, lower case letters,
  // an underscore or a lacking colon each make it an ordinary title.
  for (const auto* title : {"", "PIRSEL-KABUK", "pirsel-kabuk:yazdir|1|x", " PIRSEL-KABUK:yazdir",
                            "Satış Raporu", "PIRSEL_KABUK:yazdir"}) {
    EXPECT_FALSE(parse_shell_request(title)) << title;
  }
}

// The title is written as an escaped script literal, so the quotes, backslash and line break in it
// do not end the string early.
TEST(ShellRequestReading, RestoreScriptPutsBackTheExactTitle) {
  EXPECT_EQ(restore_title_script("Fatura \"2024\"\\Ocak\n\tSon"),
            R"(document.title = "Fatura \"2024\"\\Ocak\n\tSon";)");
}

// Records which action ran, with what.
struct ActionLog {
  std::vector<std::string> calls;
  // The lambdas capture this, so the ActionLog has to outlive the ShellActions it returns and stay
  // where it is.
  ShellActions actions() {
    ShellActions a;
    a.request_update_check = [this] { calls.push_back("update"); };
    a.toggle_fullscreen = [this](platform::Window& w) { calls.push_back("fullscreen " + w.label()); };
    a.print_page = [this](const std::string& label) { calls.push_back("print " + label); };
    a.reload_with_return_address = [this] { calls.push_back("reload"); };
    return a;
  }
};

TEST(ShellRequestDispatch, RestoresTheTitleFirstThenRecordsAndStartsTheAction) {
  struct Case {
    std::string title;
    std::vector<std::string> records;
    std::vector<std::string> calls;
  };
  // The full-screen row expects no record because the real toggle_fullscreen, replaced here,
  // writes its own. The last three rows show that a command is compared exactly: another case, a
  // leading space or an empty name gives a warning quoting the command as it came, and no action,
  // yet the title is still restored.
  const Case cases[] = {
      {"PIRSEL-KABUK:guncelleme|1|Panel",
       {info_record("güncelleme denetimi isteği: panel sayfası")},
       {"update"}},
      {"PIRSEL-KABUK:tam-ekran|1|Panel", {}, {"fullscreen ana"}},
      {"PIRSEL-KABUK:yazdir|1|Panel", {info_record("yazdırma isteği: panel sayfası")}, {"print ana"}},
      {"PIRSEL-KABUK:yenile|1|Panel", {info_record("yenileme isteği: panel sayfası")}, {"reload"}},
      {"PIRSEL-KABUK:Yazdir|1|Panel", {warn_record("bilinmeyen kabuk isteği: Yazdir")}, {}},
      {"PIRSEL-KABUK: yazdir|1|Panel", {warn_record("bilinmeyen kabuk isteği:  yazdir")}, {}},
      {"PIRSEL-KABUK:|1|Panel", {warn_record("bilinmeyen kabuk isteği: ")}, {}},
  };
  for (const auto& c : cases) {
    // The label shows up again in the expected calls, which proves that the actions receive the
    // window whose title changed.
    FakeWindow window("ana");
    ActionLog actions;
    CapturedLog log;
    on_title_changed(window.webview(), c.title, actions.actions());
    EXPECT_EQ(log.lines(), c.records) << c.title;
    EXPECT_EQ(actions.calls, c.calls) << c.title;
    EXPECT_EQ(window.fake_view().scripts, std::vector<std::string>{R"(document.title = "Panel";)"})
        << c.title;
  }
}

TEST(ShellRequestDispatch, AnUpdateRequestWithoutAnUpdateCheckOnlyWritesItsRecord) {
  FakeWindow window;
  ActionLog actions;
  auto without_update = actions.actions();
  // An action can be empty, so it has to be tested before it is called. The record and the
  // restored title do not depend on it.
  without_update.request_update_check = nullptr;
  CapturedLog log;
  on_title_changed(window.webview(), "PIRSEL-KABUK:guncelleme|1|", without_update);
  EXPECT_EQ(log.lines(),
            std::vector<std::string>{info_record("güncelleme denetimi isteği: panel sayfası")});
  EXPECT_TRUE(actions.calls.empty());
  // An empty saved title is still put back; otherwise the request text would stay as the page's
  // title.
  EXPECT_EQ(window.fake_view().scripts, std::vector<std::string>{R"(document.title = "";)"});
}

// The offline banner's report carries no words: the shell announces its own
// text of the banner, each time the report comes, after restoring the title.
TEST(ShellRequestDispatch, TheOfflineBannerIsAnnouncedInTheShellsOwnWords) {
  FakeWindow window;
  ActionLog actions;
  CapturedLog log;
  for (const auto* title : {"PIRSEL-KABUK:baglanti-koptu|1|Sipariş",
                            "PIRSEL-KABUK:baglanti-koptu|2|Başka metin | duyurulmaz"}) {
    on_title_changed(window.webview(), title, actions.actions());
  }
  // The capital letter makes this an unknown command, so it adds a warning and a restored title
  // but no third announcement.
  on_title_changed(window.webview(), "PIRSEL-KABUK:Baglanti-koptu|3|x", actions.actions());
  EXPECT_EQ(window.announced, (std::vector<std::string>(2, std::string(offline_banner_text))));
  EXPECT_EQ(window.fake_view().scripts,
            (std::vector<std::string>{R"(document.title = "Sipariş";)",
                                      R"(document.title = "Başka metin | duyurulmaz";)",
                                      R"(document.title = "x";)"}));
  EXPECT_EQ(log.lines(), std::vector<std::string>{warn_record("bilinmeyen kabuk isteği: Baglanti-koptu")});
  EXPECT_TRUE(actions.calls.empty());
}

TEST(ShellRequestDispatch, OrdinaryTitlesAreLeftAlone) {
  for (const auto* title : {"Satış Raporu", "PIRSEL-KABU", "pirsel-kabuk:yazdir|1|x",
                            "PIRSEL-KABUK"}) {
    FakeWindow window;
    ActionLog actions;
    CapturedLog log;
    on_title_changed(window.webview(), title, actions.actions());
    // Called directly as well, because it has to turn away an ordinary title by itself and not
    // count on its caller having done so.
    handle_shell_request(window.webview(), title, actions.actions());
    EXPECT_TRUE(log.lines().empty()) << title;
    EXPECT_TRUE(actions.calls.empty()) << title;
    EXPECT_TRUE(window.fake_view().scripts.empty()) << title;
  }
}

}  // namespace
}  // namespace pirsel::panel
