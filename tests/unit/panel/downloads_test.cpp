/*
 * Checks how the end of a download is told to the user: as a script evaluated in the page and as
 * plain text announced by the window. A table fixes the exact script for each path and outcome,
 * and the handler test sends start and finish events through one PendingDownloads and reads what
 * the fake view recorded. Entries are kept by URL, so the order of the events decides which path a
 * finish without its own path reports.
 */
#include "panel/downloads.hpp"

#include "fakes.hpp"

#include <gtest/gtest.h>

namespace pirsel::panel {
namespace {

using testing::FakeWindow;

// Takes the name as it must stand inside the JavaScript string literal, so callers pass quotes,
// backslashes and control characters already escaped.
std::string success_script(const std::string& name_literal_body) {
  return "window.__pirselBildir && window.__pirselBildir(\"İndirildi: " + name_literal_body +
         " · İndirilenler klasörüne kaydedildi\", true)";
}

TEST(DownloadNotification, NamesTheSavedFileOrReportsTheFailure) {
  const std::string failure =
      "window.__pirselBildir && window.__pirselBildir(\"İndirme tamamlanamadı. Yeniden "
      "deneyin.\", false)";
  struct Case {
    std::optional<std::filesystem::path> path;
    bool success;
    std::string script;
  };
  // Invalid UTF-8 becomes U+FFFD: \xff and the cut-off \xc3 give one each, and the encoded
  // surrogate \xed\xa0\x80 gives three, while a valid four-byte character passes unchanged. A
  // missing path and one that ends in a slash both leave the name empty.
  const Case cases[] = {
      {"/home/k/İndirilenler/Rapor 2024.xlsx", true, success_script("Rapor 2024.xlsx")},
      {"/d/Ay \"Ocak\" \\ Şube.pdf", true, success_script(R"(Ay \"Ocak\" \\ Şube.pdf)")},
      {"/d/satır\nsonu\t.csv", true, success_script(R"(satır\nsonu\t.csv)")},
      {std::filesystem::path("/d/bozuk\xff\xc3(.txt"), true,
       success_script("bozuk\xEF\xBF\xBD\xEF\xBF\xBD(.txt")},
      {std::filesystem::path("/d/\xed\xa0\x80.txt"), true,
       success_script("\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.txt")},
      {std::filesystem::path("/d/\xf0\x9f\x93\x84.txt"), true, success_script("\xf0\x9f\x93\x84.txt")},
      {std::nullopt, true, success_script("")},
      {"/d/klasor/", true, success_script("")},
      {"/d/Rapor 2024.xlsx", false, failure},
      {std::nullopt, false, failure},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    notify_page(window.webview(), c.path, c.success);
    // Comparing the whole list also shows that a single script was evaluated.
    EXPECT_EQ(window.fake_view().scripts, std::vector<std::string>{c.script})
        << (c.path ? c.path->string() : "(none)");
  }
}

// A screen reader hears the notification's words as plain text, escaped for
// no script.
TEST(DownloadNotification, IsAnnouncedAsPlainText) {
  FakeWindow window;
  notify_page(window.webview(), std::filesystem::path("/d/Ay \"Ocak\".pdf"), true);
  notify_page(window.webview(), std::nullopt, false);
  EXPECT_EQ(window.announced,
            (std::vector<std::string>{"İndirildi: Ay \"Ocak\".pdf · İndirilenler klasörüne kaydedildi",
                                      "İndirme tamamlanamadı. Yeniden deneyin."}));
}

TEST(DownloadHandlers, ReportTheEventsPathElseTheRememberedOneAndForgetEachEntryOnce) {
  PendingDownloads pending;
  FakeWindow window;
  auto& view = window.fake_view();
  const std::string url = "https://panel.example/rapor.xlsx";

  platform::DownloadRequest first{url, "/d/rapor.xlsx"};
  platform::DownloadRequest second{url, "/d/rapor (1).xlsx"};
  EXPECT_TRUE(on_download_requested(pending, first));
  EXPECT_TRUE(on_download_requested(pending, second));
  EXPECT_EQ(first.destination, "/d/rapor.xlsx") << "the proposed destination stays";
  EXPECT_EQ(pending.count(), 1u) << "one entry per URL";

  // The first to end takes the entry (the second start replaced it), the
  // second finds none and has only its own path.
  EXPECT_TRUE(on_download_finished(pending, view, {url, std::nullopt, true}));
  EXPECT_TRUE(on_download_finished(pending, view, {url, std::nullopt, true}));
  EXPECT_TRUE(on_download_finished(pending, view, {url, "/d/kendi.xlsx", true}));
  EXPECT_EQ(view.scripts, (std::vector<std::string>{success_script("rapor (1).xlsx"),
                                                    success_script(""),
                                                    success_script("kendi.xlsx")}));

  // The event's own path wins over the remembered one, and the entry goes.
  EXPECT_TRUE(on_download_requested(pending, first));
  view.scripts.clear();
  // This finish reports a failure, so the checks below show that a failed download gives up its
  // entry as well.
  EXPECT_TRUE(on_download_finished(pending, view, {url, "/d/son.xlsx", false}));
  EXPECT_FALSE(pending.take(url));
  EXPECT_EQ(pending.count(), 0u);
}

}  // namespace
}  // namespace pirsel::panel
