/*
 * Runs the core commands by name with JSON arguments: path operations and queries about the app
 * and its window. The fixture's run method gives each call the same context and fake window, and
 * run_core_command answers with either a JSON value or an error text. Each test is a table of
 * calls whose answers are compared exactly.
 */
#include "platform/core_commands.hpp"

#include "fake_window.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace pirsel::platform {
namespace {

using json = nlohmann::json;

class CoreCommands : public ::testing::Test {
 protected:
  // The title and the framework version are passed in as plain texts, so the query table below
  // expects these same literals back.
  Result<json> run(std::string_view name, const json& arguments) {
    return run_core_command(name, arguments, {context_, window_, "Başlık", "WebKitGTK 2.50.6"});
  }
  static Context make_context() {
    Context context;
    context.identifier = "com.morvayazilim.pirsel";
    context.package.name = "Pirsel";
    context.package.version = "0.1.1";
    return context;
  }
  Context context_ = make_context();
  FakeWindow window_{"main"};
};

TEST_F(CoreCommands, PathOperations) {
  // resolve starts from the current directory when no piece is absolute, so that row's answer has
  // to be worked out at run time.
  const auto cwd = std::filesystem::current_path().generic_string();
  // basename ignores a trailing slash and drops ext only if something is left, so "rapor.pdf"
  // becomes "rapor" but ".pdf" stays. A leading dot alone does not start an extension. join treats
  // "/d" as one more piece, so a, an empty piece, b/../c and /d give "a/c/d". resolve starts again
  // at an absolute piece, so x, /a/b and ../c/ give "/a/c", without the last slash.
  const struct {
    const char* command;
    json arguments;
    json expected;
  } cases[] = {
      {"core:path|basename", {{"path", "/a/b/rapor.pdf"}}, "rapor.pdf"},
      {"core:path|basename", {{"path", "/a/b/"}}, "b"},
      {"core:path|basename", {{"path", "rapor.pdf"}, {"ext", ".pdf"}}, "rapor"},
      {"core:path|basename", {{"path", ".pdf"}, {"ext", ".pdf"}}, ".pdf"},
      {"core:path|basename", {{"path", "/"}}, ""},
      {"core:path|dirname", {{"path", "/a/b/c.txt"}}, "/a/b"},
      {"core:path|dirname", {{"path", "/a/b/"}}, "/a"},
      {"core:path|dirname", {{"path", "/a"}}, "/"},
      {"core:path|dirname", {{"path", "c.txt"}}, "."},
      {"core:path|extname", {{"path", "/a/arşiv.tar.gz"}}, ".gz"},
      {"core:path|extname", {{"path", "/a/.profile"}}, ""},
      {"core:path|extname", {{"path", "/a.b/c"}}, ""},
      {"core:path|normalize", {{"path", "/a/./b/../c"}}, "/a/c"},
      {"core:path|normalize", {{"path", ""}}, "."},
      {"core:path|is_absolute", {{"path", "/a"}}, true},
      {"core:path|is_absolute", {{"path", "a/b"}}, false},
      {"core:path|join", {{"paths", {"a", "", "b/../c", "/d"}}}, "a/c/d"},
      {"core:path|resolve", {{"paths", {"x", "/a/b", "../c/"}}}, "/a/c"},
      {"core:path|resolve", {{"paths", {"x"}}}, cwd + "/x"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.command, c.arguments);
    ASSERT_TRUE(result.ok()) << c.command << " " << c.arguments << ": " << result.error().text;
    EXPECT_EQ(result.value(), c.expected) << c.command << " " << c.arguments;
  }
}

TEST_F(CoreCommands, AppAndWindowQueries) {
  // The size, position, scale and state rows expect the values a new FakeWindow reports. The extra
  // braces in the monitor row make a list holding one object, and its x of -1920 shows that
  // positions may be negative.
  const struct {
    const char* command;
    json expected;
  } cases[] = {
      {"core:app|name", "Pirsel"},
      {"core:app|version", "0.1.1"},
      {"core:app|identifier", "com.morvayazilim.pirsel"},
      {"core:app|framework_version", "WebKitGTK 2.50.6"},
      {"core:window|title", "Başlık"},
      {"core:window|inner_size", {{"width", 1100}, {"height", 720}}},
      {"core:window|outer_position", {{"x", 40}, {"y", 30}}},
      {"core:window|scale_factor", 2.0},
      {"core:window|is_fullscreen", true},
      {"core:window|is_maximized", false},
      {"core:window|available_monitors",
       {{{"position", {{"x", -1920}, {"y", 0}}}, {"size", {{"width", 1920}, {"height", 1080}}},
         {"scale_factor", 1.5}}}},
  };
  for (const auto& c : cases) {
    // These queries need no arguments, so an empty object is enough.
    const auto result = run(c.command, json::object());
    ASSERT_TRUE(result.ok()) << c.command << ": " << result.error().text;
    EXPECT_EQ(result.value(), c.expected) << c.command;
  }
}

TEST_F(CoreCommands, BadArgumentsAndMissingCommandsAreErrors) {
  // A value of the wrong type gets the same text as an absent one: a path of 3 reads as a missing
  // path. Arguments that are a list and not an object are reported the same way. A list is also
  // checked entry by entry, so "a" followed by 1 fails, and an unknown command gives an error that
  // names it.
  const struct {
    const char* command;
    json arguments;
    const char* error;
  } cases[] = {
      {"core:path|basename", json::object(), "missing text argument \"path\""},
      {"core:path|dirname", {{"path", 3}}, "missing text argument \"path\""},
      {"core:path|join", {{"paths", "a"}}, "missing list argument \"paths\""},
      {"core:path|join", {{"paths", {"a", 1}}}, "every entry of \"paths\" must be text"},
      {"core:path|resolve", json::array(), "missing list argument \"paths\""},
      {"core:tray|new", json::object(), "command core:tray|new is not available in this program"},
  };
  for (const auto& c : cases) {
    const auto result = run(c.command, c.arguments);
    ASSERT_FALSE(result.ok()) << c.command << " " << c.arguments;
    EXPECT_EQ(result.error().text, c.error) << c.command << " " << c.arguments;
  }
}

}  // namespace
}  // namespace pirsel::platform
