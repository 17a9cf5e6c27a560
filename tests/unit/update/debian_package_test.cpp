// Debian packages as update packages: telling one from its bytes, its
// control fields read by the real dpkg-deb, and what apt's end means.
#include "signing.hpp"
#include "update/debian_package.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pirsel::update {
namespace {

namespace fs = std::filesystem;
using platform::ChildExit;
using testing::read_file;
using testing::ScratchDir;
using testing::write_file;

// A small binary package built by dpkg-deb, as the packaging builds ours.
std::string make_deb(const ScratchDir& dir, const std::string& package, const std::string& version,
                     const std::string& architecture = "amd64") {
  const fs::path root = dir.path() / "root";
  fs::remove_all(root);
  fs::create_directories(root / "DEBIAN");
  write_file(root / "DEBIAN" / "control",
             "Package: " + package + "\nVersion: " + version +
                 "\nArchitecture: " + architecture + "\nMaintainer: Morva Yazılım <destek@example.com>\n"
                 "Description: deneme\n");
  const fs::path built = dir.path() / "built.deb";
  const std::string command = "dpkg-deb --root-owner-group --build '" + root.string() + "' '" +
                              built.string() + "' > /dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return read_file(built);
}

TEST(DebianPackage, ToldFromItsFirstBytes) {
  const std::string header_rest = "0           0     0     100644  4         `\n2.0\n";
  struct Case {
    const char* name;
    std::string bytes;
    bool debian;
  };
  for (const auto& row : std::vector<Case>{
           {"debian-binary first", "!<arch>\ndebian-binary   " + header_rest, true},
           {"GNU ar's slash after the name", "!<arch>\ndebian-binary/  " + header_rest, true},
           {"another ar archive", "!<arch>\nlibfoo.o/       " + header_rest, false},
           {"a longer first name", "!<arch>\ndebian-binaryx  " + header_rest, false},
           {"cut short", "!<arch>\ndebian-bin", false},
           {"no ar magic", "MZ" + std::string(100, '\0'), false},
       }) {
    EXPECT_EQ(is_debian_archive(row.bytes), row.debian) << row.name;
  }
  ScratchDir dir;
  EXPECT_TRUE(is_debian_archive(make_deb(dir, "pirsel", "9.9.9")));
}

TEST(DebianPackage, NamesAndCommandLines) {
  EXPECT_EQ(debian_file_name("9.9.9", "arm64"), "pirsel_9.9.9_arm64.deb");
  const fs::path file = "/var/cache/pirsel/kurulum-a1B2c3/pirsel_9.9.9_amd64.deb";
  const auto fields = control_fields_command(file);
  EXPECT_EQ(fields.program, "/usr/bin/dpkg-deb");
  EXPECT_THAT(fields.arguments, ::testing::ElementsAre("--field", file.string(), "Package",
                                                       "Version", "Architecture"));
  const auto install = apt_install_command(file);
  EXPECT_EQ(install.program, "/usr/bin/apt-get");
  EXPECT_THAT(install.arguments, ::testing::ElementsAre("install", "--yes", "-o",
                                                        "DPkg::Lock::Timeout=300", file.string()));
}

TEST(DebianPackage, ControlFieldsMustNameThisProgramAtTheOfferedVersionAndArchitecture) {
  struct Case {
    const char* name;
    std::string output;
    std::string error;  // empty: accepted
  };
  for (const auto& row : std::vector<Case>{
           {"this program, offered version", "Package: pirsel\nVersion: 9.9.9\nArchitecture: amd64\n", ""},
           {"fields in another order", "Architecture: amd64\nVersion: 9.9.9\nPackage: pirsel\n", ""},
           {"an older package under a newer number",
            "Package: pirsel\nVersion: 0.1.0\nArchitecture: amd64\n", "pirsel 0.1.0 amd64"},
           {"a Debian revision is another version",
            "Package: pirsel\nVersion: 9.9.9-1\nArchitecture: amd64\n", "pirsel 9.9.9-1 amd64"},
           {"another program", "Package: bash\nVersion: 9.9.9\nArchitecture: amd64\n",
            "bash 9.9.9 amd64"},
           {"another architecture", "Package: pirsel\nVersion: 9.9.9\nArchitecture: arm64\n",
            "pirsel 9.9.9 arm64"},
           {"any architecture is not this one",
            "Package: pirsel\nVersion: 9.9.9\nArchitecture: all\n", "pirsel 9.9.9 all"},
           {"no architecture field", "Package: pirsel\nVersion: 9.9.9\n",
            "Package, Version ve Architecture alanları yok"},
       }) {
    SCOPED_TRACE(row.name);
    const auto fields = parse_control_fields(row.output);
    const Status checked =
        fields ? check_control_fields(fields.value(), "9.9.9", "amd64") : fields.error();
    EXPECT_EQ(checked.ok() ? std::string() : checked.error().text, row.error);
  }
}

TEST(DebianPackage, RealPackagesAreReadWithDpkgDeb) {
  ScratchDir dir;
  const fs::path file = dir.path() / "pirsel_9.9.9_amd64.deb";
  struct Case {
    const char* name;
    std::string bytes;
    std::string error;  // a prefix; empty: accepted
  };
  for (const auto& row : std::vector<Case>{
           {"the offered package", make_deb(dir, "pirsel", "9.9.9"), ""},
           {"an older package", make_deb(dir, "pirsel", "0.1.0"), "pirsel 0.1.0 amd64"},
           {"another architecture", make_deb(dir, "pirsel", "9.9.9", "arm64"), "pirsel 9.9.9 arm64"},
           {"not a package at all", "!<arch>\ndebian-binary   broken", "dpkg-deb"},
       }) {
    SCOPED_TRACE(row.name);
    write_file(file, row.bytes);
    const auto fields = control_fields_from(platform::run_child(
        {.program = control_fields_command(file).program,
         .arguments = control_fields_command(file).arguments,
         .environment = std::nullopt,
         .input = {}}));
    const Status checked =
        fields ? check_control_fields(fields.value(), "9.9.9", "amd64") : fields.error();
    if (row.error.empty()) {
      EXPECT_TRUE(checked.ok()) << checked.error().text;
    } else {
      ASSERT_FALSE(checked.ok());
      EXPECT_EQ(checked.error().text.rfind(row.error, 0), 0u) << checked.error().text;
    }
  }
}

TEST(DebianPackage, EachEndOfAptHasItsText) {
  const std::string apt_failure =
      "Reading package lists...\nE: Sub-process /usr/bin/dpkg returned an error code (1)\n"
      "W: Some index files failed\n";
  struct Case {
    const char* name;
    Result<ChildExit> ran;
    std::string error;  // empty: success
  };
  for (const auto& row : std::vector<Case>{
           {"installed", ChildExit{.program_missing = false, .code = 0, .output = "done\n"}, ""},
           {"no apt-get", ChildExit{.program_missing = true, .code = 0, .output = {}},
            "apt-get bulunamadı."},
           {"apt failed: its last error line follows",
            ChildExit{.program_missing = false, .code = 100, .output = apt_failure},
            "apt-get çıkış kodu 100: E: Sub-process /usr/bin/dpkg returned an error code (1)"},
           {"apt failed without an E: line",
            ChildExit{.program_missing = false, .code = 1, .output = "one\ntwo\n\n"},
            "apt-get çıkış kodu 1: two"},
           {"failed silently", ChildExit{.program_missing = false, .code = 2, .output = {}},
            "apt-get çıkış kodu 2"},
           {"not started", make_error("pipe: Too many open files"),
            "apt-get başlatılamadı: pipe: Too many open files"},
       }) {
    SCOPED_TRACE(row.name);
    const Status result = apt_install_result(row.ran);
    EXPECT_EQ(result.ok() ? std::string() : result.error().text, row.error);
  }
}

}  // namespace
}  // namespace pirsel::update
