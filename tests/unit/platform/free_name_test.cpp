#include "platform/free_name.hpp"

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace pirsel::platform {
namespace {

struct FreeNameCase {
  std::string suggested;
  std::vector<std::string> taken;  // names already in the folder
  std::string expected;
};

// Shown in test names and failure messages instead of the case's bytes.
void PrintTo(const FreeNameCase& given, std::ostream* out) {
  *out << '"' << given.suggested << "\" -> \"" << given.expected << '"';
}

class FreeNameTest : public testing::TestWithParam<FreeNameCase> {};

TEST_P(FreeNameTest, PicksTheFirstNameNotTaken) {
  const FreeNameCase& given = GetParam();
  const std::filesystem::path folder = "/indirilenler";
  std::set<std::filesystem::path> existing;
  for (const std::string& name : given.taken) existing.insert(folder / name);
  std::vector<std::filesystem::path> asked;
  const auto exists = [&](const std::filesystem::path& path) {
    asked.push_back(path);
    return existing.contains(path);
  };

  const std::filesystem::path chosen = next_free_name(folder, given.suggested, exists);

  EXPECT_EQ(chosen, folder / given.expected);
  EXPECT_FALSE(existing.contains(chosen));
  // Every answer was checked before it was given.
  ASSERT_FALSE(asked.empty());
  EXPECT_EQ(asked.back(), chosen);
}

INSTANTIATE_TEST_SUITE_P(
    Names, FreeNameTest,
    testing::Values(
        FreeNameCase{"rapor.pdf", {}, "rapor.pdf"},
        FreeNameCase{"rapor.pdf", {"rapor.pdf"}, "rapor (1).pdf"},
        FreeNameCase{"rapor.pdf", {"rapor.pdf", "rapor (1).pdf", "rapor (2).pdf"}, "rapor (3).pdf"},
        // A gap left by a deleted file is used again.
        FreeNameCase{"rapor.pdf", {"rapor.pdf", "rapor (2).pdf"}, "rapor (1).pdf"},
        FreeNameCase{"Yıllık özet 2024.xlsx", {"Yıllık özet 2024.xlsx"}, "Yıllık özet 2024 (1).xlsx"},
        FreeNameCase{"BENIOKU", {"BENIOKU"}, "BENIOKU (1)"},
        FreeNameCase{".profile", {".profile"}, ".profile (1)"},
        FreeNameCase{".config.json", {".config.json"}, ".config (1).json"},
        FreeNameCase{"yedek.tar.gz", {"yedek.tar.gz"}, "yedek (1).tar.gz"},
        FreeNameCase{"yedek.tar.xz", {"yedek.tar.xz", "yedek (1).tar.xz"}, "yedek (2).tar.xz"},
        // Only a compressed tar counts as one double extension.
        FreeNameCase{"fatura.2024.pdf", {"fatura.2024.pdf"}, "fatura.2024 (1).pdf"},
        FreeNameCase{".tar.gz", {".tar.gz"}, ".tar (1).gz"},
        FreeNameCase{"son.", {"son."}, "son. (1)"},
        // A suggestion never leaves the folder and is never empty.
        FreeNameCase{"../../etc/passwd", {}, "passwd"},
        FreeNameCase{"klasor\\dosya.txt", {}, "dosya.txt"},
        FreeNameCase{"", {}, "download"},
        FreeNameCase{"..", {"download"}, "download (1)"},
        FreeNameCase{"a/", {}, "download"}),
    [](const testing::TestParamInfo<FreeNameCase>& case_info) { return std::to_string(case_info.index); });

}  // namespace
}  // namespace pirsel::platform
