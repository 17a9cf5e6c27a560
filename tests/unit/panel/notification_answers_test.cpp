/*
 * Checks the remembered notification answers in three steps: parsing JSON text into one answer per
 * origin, looking up a single origin, and saving to and loading from a file. The file tests each
 * run in a new temporary folder that SetUp makes and TearDown removes. They compare a later load
 * with what was saved, and count the folder's entries to show that saving leaves no second file
 * behind.
 */
#include "panel/notification_answers.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace pirsel::panel {
namespace {

namespace fs = std::filesystem;

struct ParseCase {
  // Used by the lambda below as part of the test's name, so it must be unique and made of letters,
  // digits and underscores.
  const char* name;
  std::string text;
  std::map<std::string, bool, std::less<>> expected;
};

class ParseAnswers : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseAnswers, KeepsOnlyWellFormedAnswers) {
  EXPECT_EQ(parse_notification_answers(GetParam().text).by_origin(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, ParseAnswers,
    testing::Values(
        ParseCase{"empty", "", {}},
        ParseCase{"corrupt", "{\"bildirimler\": {\"https://a.test\": tr", {}},
        ParseCase{"not_an_object", "[true]", {}},
        ParseCase{"no_answers", "{}", {}},
        ParseCase{"answers_not_an_object", "{\"bildirimler\": [\"https://a.test\"]}", {}},
        ParseCase{"both_answers",
                  "{\"bildirimler\": {\"https://a.test\": true, \"https://b.test\": false}}",
                  {{"https://a.test", true}, {"https://b.test", false}}},
        // A wrong value loses that entry only; unknown keys are ignored.
        ParseCase{"mixed",
                  "{\"surum\": 3, \"bildirimler\": {\"https://a.test\": \"evet\", "
                  "\"https://b.test\": true, \"\": true, \"https://c.test\": null}}",
                  {{"https://b.test", true}}}),
    [](const testing::TestParamInfo<ParseCase>& shown) { return std::string(shown.param.name); });

TEST(NotificationAnswers, AnUnknownOriginHasNoAnswer) {
  const auto answers = parse_notification_answers("{\"bildirimler\": {\"https://a.test\": true}}");
  EXPECT_EQ(answers.answer_for("https://a.test"), true);
  EXPECT_EQ(answers.answer_for("https://b.test"), std::nullopt);
  // The port is part of an origin, so the answer given for the default port does not cover port
  // 444.
  EXPECT_EQ(answers.answer_for("https://a.test:444"), std::nullopt);
}

class AnswersFile : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so this must be a writable array; afterwards it
    // holds the real path.
    char pattern[] = "/tmp/pirsel-answers-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  static std::string read(const fs::path& file) {
    std::ifstream stream(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
  }

  fs::path folder_;
};

TEST_F(AnswersFile, SavedAnswersComeBackAndMissingFilesGiveNone) {
  // The folder \"veri\" does not exist yet: loading must accept that, and saving must create it.
  const fs::path file = folder_ / "veri" / "bildirim-izinleri.json";
  EXPECT_TRUE(load_notification_answers(file).by_origin().empty());
  NotificationAnswers answers;
  answers.remember("https://a.test", true);
  answers.remember("https://b.test", false);
  ASSERT_TRUE(save_notification_answers(file, answers));
  EXPECT_EQ(load_notification_answers(file).by_origin(), answers.by_origin());
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()),
            1);
}

TEST_F(AnswersFile, AFailedWriteKeepsTheOldFile) {
  const fs::path file = folder_ / "bildirim-izinleri.json";
  NotificationAnswers old_answers;
  old_answers.remember("https://a.test", false);
  ASSERT_TRUE(save_notification_answers(file, old_answers));
  const std::string before = read(file);

  // A file-size limit makes the write of the longer new content fail
  // half-way, as a full disk would, for root as well.
  NotificationAnswers new_answers;
  for (int index = 0; index < 20; ++index) {
    new_answers.remember("https://host-" + std::to_string(index) + ".test", true);
  }
  // By default SIGXFSZ ends the process. Once it is ignored, a write past the limit fails with an
  // error that the code under test can report.
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Leaves room for the old content and 16 bytes more, far less than twenty origins need. Only the
  // soft limit is lowered, because an unprivileged process could not raise the hard one again.
  small.rlim_cur = before.size() + 16;
  ::setrlimit(RLIMIT_FSIZE, &small);
  const Status saved = save_notification_answers(file, new_answers);
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  // Limit and signal handling belong to the whole process, so both are restored before the checks.
  // The limit goes first, so that no write meets it with the default action back in force.
  std::signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved);
  EXPECT_EQ(read(file), before);
  EXPECT_EQ(load_notification_answers(file).answer_for("https://a.test"), false);
  // The half-written temporary file is gone too.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()), 1);
}

}  // namespace
}  // namespace pirsel::panel
