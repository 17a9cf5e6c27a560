/*
 * Checks how the start page's state becomes speech. A JSON report is first parsed into a PageState
 * with its seconds, and input that does not fit gives no report. A StartPageAnnouncer then turns
 * reports into Turkish sentences or silence. Since its answer depends on the reports before,
 * heard() runs a whole sequence through one announcer.
 */
#include "startpage/announcements.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pirsel::startpage {
namespace {

TEST(StateReport, ReadsTheStatesOfThePageAndNothingElse) {
  struct Case {
    std::string arguments;
    std::optional<PageState> state;
    // Stays 0 for states without a countdown, even when the report carries a number: the
    // certificate case sends "kalan":3 and still expects 0.
    int seconds_left = 0;
  };
  const Case cases[] = {
      {R"({"durum":"baglaniyor"})", PageState::connecting},
      {R"({"durum":"basarisiz"})", PageState::failed},
      {R"({"durum":"sertifika","kalan":3})", PageState::failed_certificate},
      {R"({"durum":"aciliyor"})", PageState::opening},
      {R"({"durum":"sayac","kalan":5})", PageState::counting_down, 5},
      {R"({"durum":"sayac"})", std::nullopt},
      {R"({"durum":"sayac","kalan":"5"})", std::nullopt},
      {R"({"durum":"sayac","kalan":2.5})", std::nullopt},
      {R"({"durum":"sayac","kalan":-1})", std::nullopt},
      {R"({"durum":"Basarisiz"})", std::nullopt},
      {R"({"durum":"Bağlantı kurulamadı"})", std::nullopt},
      {R"({"durum":1})", std::nullopt},
      {R"({})", std::nullopt},
      {R"(["basarisiz"])", std::nullopt},
      {"not json", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto report = parse_state_report(c.arguments);
    // Once this holds, both optionals are filled or both are empty, so the check on report below
    // also covers reading *c.state.
    ASSERT_EQ(report.has_value(), c.state.has_value()) << c.arguments;
    if (!report) continue;
    EXPECT_EQ(report->state, *c.state) << c.arguments;
    EXPECT_EQ(report->seconds_left, c.seconds_left) << c.arguments;
  }
}

const std::string failed_text =
    "Bağlantı kurulamadı. İnternet bağlantısı yok ya da panel.example adresine şu an "
    "ulaşılamıyor.";

// What a listener hears over a sequence of reports; an empty entry stands
// for silence.
std::vector<std::string> heard(const std::vector<StateReport>& reports) {
  StartPageAnnouncer announcer("panel.example");
  std::vector<std::string> texts;
  // Silence is stored as an entry of its own, so texts[i] belongs to reports[i] and a sentence
  // spoken at the wrong moment shows up.
  for (const auto& report : reports) texts.push_back(announcer.announcement(report).value_or(""));
  return texts;
}

std::vector<StateReport> countdown(int from, int to) {
  std::vector<StateReport> ticks;
  // Both ends are included: countdown(15, 1) gives fifteen ticks.
  for (int left = from; left >= to; --left) ticks.push_back({PageState::counting_down, left});
  return ticks;
}

TEST(StartPageAnnouncer, AFailedAttemptIsHeardOnceAndItsCountdownOnlyNearItsEnd) {
  std::vector<StateReport> reports{{PageState::connecting}, {PageState::failed}};
  const auto ticks = countdown(15, 1);
  reports.insert(reports.end(), ticks.begin(), ticks.end());
  reports.push_back({PageState::connecting});
  reports.push_back({PageState::opening});

  std::vector<std::string> expected{"Bağlanılıyor…", failed_text};
  for (int left = 15; left >= 1; --left) {
    // Of the fifteen ticks just the one at 5 speaks; 15 to 6 come too early, and 4 to 1 follow a
    // countdown already announced.
    expected.push_back(left == 5 ? "5 saniye sonra yeniden denenecek." : "");
  }
  expected.push_back("Bağlanılıyor…");
  expected.push_back("Açılıyor…");
  EXPECT_EQ(heard(reports), expected);
}

TEST(StartPageAnnouncer, EachFailureStartsACountdownOfItsOwn) {
  // The second countdown begins at 4, so the announcement cannot depend on seeing exactly 5. Its
  // next tick, 3, is silent because this failure's countdown has been spoken.
  const auto texts = heard({{PageState::failed}, {PageState::counting_down, 5},
                            {PageState::connecting}, {PageState::failed},
                            {PageState::counting_down, 4}, {PageState::counting_down, 3}});
  EXPECT_EQ(texts, (std::vector<std::string>{failed_text, "5 saniye sonra yeniden denenecek.",
                                             "Bağlanılıyor…", failed_text,
                                             "4 saniye sonra yeniden denenecek.", ""}));
}

TEST(StartPageAnnouncer, RepeatedStatesAndStrayTicksStaySilent) {
  // Ticks at 5 and 3 are silent because no failure came before them; the last tick follows a
  // failure but has 0 seconds left.
  const auto texts = heard({{PageState::counting_down, 5}, {PageState::connecting},
                            {PageState::connecting}, {PageState::counting_down, 3},
                            {PageState::failed}, {PageState::failed},
                            {PageState::counting_down, 0}});
  EXPECT_EQ(texts, (std::vector<std::string>{"", "Bağlanılıyor…", "", "", failed_text, "", ""}));
}

TEST(StartPageAnnouncer, TheCertificateFailureSaysWhatToCheck) {
  // The plain failure goes first to show that moving from one kind of failure to the other counts
  // as a change and is spoken.
  const auto texts = heard({{PageState::failed}, {PageState::failed_certificate}});
  EXPECT_EQ(texts[1],
            "Güvenli bağlantı kurulamadı. panel.example adresinin güvenlik sertifikası "
            "doğrulanamadı. Bilgisayarınızın tarih ve saatinin doğru olduğundan emin olun; "
            "sorun sürerse sistem yöneticinize başvurun.");
}

}  // namespace
}  // namespace pirsel::startpage
