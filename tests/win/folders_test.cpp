// User folders and unique folders under Wine's fresh prefix, whose
// environment names the same folders the known-folder calls must find.
#include "platform/system.hpp"
#include "platform/win/text.hpp"
#include "windowstate/state_file.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace pirsel::platform {
namespace {

namespace fs = std::filesystem;

// An unset variable gives an empty path, because building a path from a null pointer is undefined.
fs::path environment_folder(const wchar_t* name) {
  const wchar_t* value = _wgetenv(name);
  return value ? fs::path(value) : fs::path();
}

// Binary mode keeps the line ends as stored, so checks for "\n" see the file's real bytes. A file
// that cannot be opened reads as an empty string.
std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(UserFolders, ConfigFolderIsTheRoamingApplicationDataFolder) {
  const Result<fs::path> folder = user_config_dir();
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  // Compares the folders on disk rather than their spelling, so a difference in case or a short
  // name still passes. Both must exist, or the call throws.
  EXPECT_TRUE(fs::equivalent(folder.value(), environment_folder(L"APPDATA")))
      << folder.value().string();
  EXPECT_NE(fs::path(folder.value()), environment_folder(L"LOCALAPPDATA"));
}

TEST(UserFolders, GeometryFileWrittenInTheRoamingFolderReadsBack) {
  const Result<fs::path> config = user_config_dir();
  ASSERT_TRUE(config.ok()) << config.error().text;
  const fs::path file = config.value() / L"com.morvayazilim.pirsel" / L".window-state.json";
  windowstate::SavedStates states;
  states["main"].width = 1400;
  states["main"].height = 900;
  // A window on a monitor left of the primary one has a negative x, so the sign has to survive the
  // round trip.
  states["main"].x = -260;
  states["main"].y = 90;
  states["main"].maximized = true;

  const Status saved = windowstate::save_state_file(file, states);
  ASSERT_TRUE(saved.ok()) << saved.error().text;

  // The writer made the folder, and the file holds what the reader expects.
  const std::string text = read_file(file);
  // Pins the two-space indentation and "width" as the first key; a writer that reorders or
  // reformats fails here even if its own reader still accepts the file.
  EXPECT_TRUE(text.starts_with("{\n  \"main\": {\n    \"width\": 1400,")) << text;
  EXPECT_FALSE(text.ends_with("\n"));
  const windowstate::SavedStates loaded = windowstate::load_state_file(file);
  // Stops the test before at(), which throws when the key is missing.
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded.at("main").x, -260);
  EXPECT_TRUE(loaded.at("main").maximized);
  fs::remove_all(file.parent_path());
}

TEST(UserFolders, DownloadsFolderIsTheProfilesDownloadsFolder) {
  const Result<fs::path> folder = user_downloads_dir();
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  // Compared as path text, unlike the roaming folder, so the downloads folder need not exist on
  // disk.
  EXPECT_EQ(folder.value(), environment_folder(L"USERPROFILE") / L"Downloads");
}

TEST(UserFolders, TempFolderIsTheEnvironmentsTempFolderWithoutTrailingSeparator) {
  const Result<fs::path> folder = user_temp_dir();
  ASSERT_TRUE(folder.ok()) << folder.error().text;
  EXPECT_TRUE(fs::is_directory(folder.value()));
  EXPECT_TRUE(fs::equivalent(folder.value(), environment_folder(L"TEMP")));
  // The equivalence check above passes with or without a final backslash, so the text itself is
  // checked too.
  EXPECT_FALSE(folder.value().native().ends_with(L"\\"));
}

TEST(UniqueFolders, EachCallCreatesANewFolderWithSixRandomLettersOrDigits) {
  const Result<fs::path> temp = user_temp_dir();
  ASSERT_TRUE(temp.ok()) << temp.error().text;
  // Holds all fifty folders made below, so one remove_all at the end clears them.
  const Result<fs::path> parent = make_unique_dir(temp.value(), "unique-test-");
  ASSERT_TRUE(parent.ok()) << parent.error().text;

  const std::string prefix = "Pirsel-9.9.9-updater-";
  std::set<std::string> names;
  for (int i = 0; i < 50; ++i) {
    const Result<fs::path> folder = make_unique_dir(parent.value(), prefix);
    ASSERT_TRUE(folder.ok()) << folder.error().text;
    EXPECT_TRUE(fs::is_directory(folder.value()));
    EXPECT_EQ(folder.value().parent_path(), parent.value());
    const std::string name = folder.value().filename().string();
    // The prefix has 21 characters, so a name has 27. This must stop the test on failure, since
    // the suffix iterators and name[prefix.size()] below rely on that length.
    ASSERT_EQ(name.size(), prefix.size() + 6) << name;
    EXPECT_TRUE(name.starts_with(prefix)) << name;
    EXPECT_TRUE(std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                            [](char c) { return std::isalnum(static_cast<unsigned char>(c)); }))
        << name;
    names.insert(name);
  }
  // Fifty draws from 62^6 names repeat with a chance of about 2e-8.
  EXPECT_EQ(names.size(), 50u);
  // Six random characters hold 36 bits: a suffix shared by most names
  // (a fixed or barely varying generator) shows up at once.
  std::set<char> first_characters;
  for (const std::string& name : names) first_characters.insert(name[prefix.size()]);
  // Fifty even draws from 62 characters give about 34 different ones, so a limit of 10 leaves
  // ample room for chance.
  EXPECT_GT(first_characters.size(), 10u);
  fs::remove_all(parent.value());
}

TEST(UniqueFolders, MissingParentIsAnErrorWithTheSystemsText) {
  const Result<fs::path> folder =
      make_unique_dir(L"C:\\pirsel-no-such-folder\\deeper", "Pirsel-updater-");
  ASSERT_FALSE(folder.ok());
  EXPECT_NE(folder.error().text.find("pirsel-no-such-folder"), std::string::npos)
      << folder.error().text;
  // Taking the expected ending from the system keeps the check independent of the display
  // language.
  EXPECT_TRUE(folder.error().text.ends_with(win::system_error_text(ERROR_PATH_NOT_FOUND)))
      << folder.error().text;
}

}  // namespace
}  // namespace pirsel::platform
