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
  std::size_t limit = common_name_limit;
};

// A name as test names show it: a long one by its length and its end.
std::string shown(const std::string& name) {
  constexpr std::size_t longest = 40;
  if (name.size() <= longest) return '"' + name + '"';
  return std::to_string(name.size()) + " bytes ending \"" + name.substr(name.size() - 8) + '"';
}

// Shown in test names and failure messages instead of the case's bytes.
void PrintTo(const FreeNameCase& given, std::ostream* out) {
  *out << shown(given.suggested) << " -> " << shown(given.expected);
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

  const std::filesystem::path chosen = next_free_name(folder, given.suggested, exists, given.limit);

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
        FreeNameCase{"a/", {}, "download"},
        // A name too long is shortened, and so is its numbered form: the
        // number always fits.
        FreeNameCase{"uzun-adli-rapor.pdf", {}, "uzun-adl.pdf", 12},
        FreeNameCase{"uzun-adli-rapor.pdf", {"uzun-adl.pdf"}, "uzun (1).pdf", 12},
        FreeNameCase{"çok-uzun-ad", {"çok-uzun-a"}, "çok-uz (1)", 11},
        FreeNameCase{std::string(300, 'r') + ".pdf",
                     {std::string(251, 'r') + ".pdf"},
                     std::string(247, 'r') + " (1).pdf"}),
    [](const testing::TestParamInfo<FreeNameCase>& case_info) { return std::to_string(case_info.index); });

struct FitCase {
  std::string name;
  std::size_t limit;
  std::string expected;
};

void PrintTo(const FitCase& given, std::ostream* out) {
  *out << shown(given.name) << " in " << given.limit << " bytes";
}

class FitFileNameTest : public testing::TestWithParam<FitCase> {};

TEST_P(FitFileNameTest, CutsBeforeTheExtensionOnACharacterBoundary) {
  const FitCase& given = GetParam();
  const std::string fitted = fit_file_name(given.name, given.limit);
  EXPECT_EQ(fitted, given.expected);
  EXPECT_LE(fitted.size(), given.limit);
}

const std::string turkish_letters = "şğüöçıİ";  // two bytes each

INSTANTIATE_TEST_SUITE_P(
    Names, FitFileNameTest,
    testing::Values(
        FitCase{"rapor.pdf", 255, "rapor.pdf"},
        FitCase{"rapor.pdf", 9, "rapor.pdf"},
        // ASCII: the part before the extension gives way.
        FitCase{"aylik-satis-raporu.xlsx", 12, "aylik-s.xlsx"},
        // Turkish letters are two bytes: a cut never splits one.
        FitCase{"çöğüşı.txt", 9, "çö.txt"},
        FitCase{"çöğüşı.txt", 10, "çöğ.txt"},
        FitCase{"Gıda " + turkish_letters + ".pdf", 14, "Gıda şğ.pdf"},
        // No extension: the end of the name is cut.
        FitCase{"BENIOKU-ONCE-OKUYUN", 7, "BENIOKU"},
        FitCase{"şğüöçıİ", 5, "şğ"},
        // A compressed tar archive keeps both extensions.
        FitCase{"haftalik-yedek.tar.gz", 14, "haftali.tar.gz"},
        // A long extension is kept while a character of the name fits...
        FitCase{"a.yedek-dosyasi", 15, "a.yedek-dosyasi"},
        FitCase{"ab.yedek-dosyasi", 15, "a.yedek-dosyasi"},
        // ...and is cut with the rest once none does.
        FitCase{"ab.yedek-dosyasi-2024", 15, "ab.yedek-dosyas"},
        FitCase{"rapor." + std::string(300, 'x'), 255, "rapor." + std::string(249, 'x')},
        // A 300-byte suggestion in the common file systems' limit.
        FitCase{std::string(296, 'r') + ".pdf", common_name_limit, std::string(251, 'r') + ".pdf"},
        FitCase{"Ö" + std::string(297, 'r') + ".csv", common_name_limit,
                "Ö" + std::string(249, 'r') + ".csv"}),
    [](const testing::TestParamInfo<FitCase>& case_info) { return std::to_string(case_info.index); });

}  // namespace
}  // namespace pirsel::platform
