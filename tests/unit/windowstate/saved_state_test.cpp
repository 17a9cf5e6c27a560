/*
 * Tests the saved window records in three parts: reading and writing their JSON file, deciding
 * whether a rectangle is on a monitor, and updating a record from window events or from the
 * window's current state. The file tests build documents from one example entry with a single key
 * changed, so a result can be traced to that key. The rule tests apply record_resize, record_move
 * and record_current to a known record and compare it whole, which also catches a field that
 * should have stayed unchanged.
 */
#include "windowstate/saved_state.hpp"
#include "windowstate/state_file.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <string>

namespace pirsel::windowstate {
namespace {

namespace fs = std::filesystem;
using platform::Monitor;
using platform::Position;
using platform::Rect;
using platform::Size;

std::string read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

TEST(SavedStateFile, ExampleFileRoundTripsByteForByte) {
  const std::string example = read_file(fs::path(WINDOWSTATE_FIXTURES) / "example-window-state.json");
  // read_file gives an empty string for a missing file, so this stops the test here when the
  // fixture path is wrong.
  ASSERT_FALSE(example.empty());

  const auto states = parse_saved_states(example);
  ASSERT_TRUE(states.has_value());
  // The four flags are left at the defaults of SavedWindowState, so those defaults have to agree
  // with the example file.
  SavedWindowState expected;
  expected.width = 1400;
  expected.height = 900;
  expected.x = 260;
  expected.y = 90;
  expected.prev_x = 252;
  expected.prev_y = 82;
  ASSERT_EQ(states->size(), 1U);
  EXPECT_EQ(states->at("main"), expected);

  // Compares text, not records, so a change in key order, spacing or line ends fails here even
  // when the values still read back.
  EXPECT_EQ(serialise_saved_states(*states), example);
}

TEST(SavedStateFile, SaveThenLoadGivesTheSameRecords) {
  const fs::path folder = fs::temp_directory_path() / ("windowstate-io-" + std::to_string(::getpid()));
  fs::remove_all(folder);
  const fs::path file = folder / "nested" / std::string(state_file_name);

  SavedStates states;
  // Negative coordinates are valid: a window on a monitor to the left of the main one has a
  // negative x.
  states["main"] = SavedWindowState{800, 600, -1920, -5, 10, 20, true, false, false, true};
  states["other"] = SavedWindowState{};
  ASSERT_TRUE(save_state_file(file, states).ok());  // creates the missing folders
  EXPECT_EQ(load_state_file(file), states);

  // Saving again replaces the file and leaves no temporary file behind.
  states.erase("other");
  ASSERT_TRUE(save_state_file(file, states).ok());
  EXPECT_EQ(load_state_file(file), states);
  // The state file must be the only entry in its folder after two saves.
  EXPECT_EQ(std::distance(fs::directory_iterator(file.parent_path()), fs::directory_iterator()), 1);

  // A missing or malformed file gives no records.
  EXPECT_TRUE(load_state_file(folder / "missing.json").empty());
  std::ofstream(file, std::ios::binary | std::ios::trunc) << "{\"main\": ";
  EXPECT_TRUE(load_state_file(file).empty());
  fs::remove_all(folder);
}

// The example's entry with one key's value replaced, or the key left out
// when there is no value.
std::string entry_with(std::string_view key, std::optional<std::string_view> value) {
  // Values are raw JSON text, so a test can put in a wrong type: 1400 stays a number, while "1400"
  // with its quotes becomes a string. A key that is not in this table changes nothing.
  static constexpr std::pair<std::string_view, std::string_view> example[] = {
      {"width", "1400"},     {"height", "900"},   {"x", "260"},        {"y", "90"},
      {"prev_x", "252"},     {"prev_y", "82"},    {"maximized", "false"}, {"visible", "true"},
      {"decorated", "true"}, {"fullscreen", "false"}};
  std::string entry = "{";
  for (const auto& [name, text] : example) {
    // Past this line a matching key has a value, which is what allows *value to be read below.
    if (name == key && !value) continue;
    // A size above one means that an entry follows the opening brace. Counting written text and
    // not loop steps keeps the commas right even when the first key, width, is left out.
    if (entry.size() > 1) entry += ", ";
    entry += "\"" + std::string(name) + "\": " + std::string(name == key ? *value : text);
  }
  return entry + "}";
}

// Wraps the entry as a complete file with one window, main.
std::string document_with(std::string_view key, std::optional<std::string_view> value) {
  return "{\"main\": " + entry_with(key, value) + "}";
}

struct RejectedCase {
  const char* what;
  std::string text;
};

TEST(SavedStateFile, RejectsTheWholeFileOnAnyFault) {
  // The 32-bit number cases lie just outside their range: 4294967296 is one more than an unsigned
  // 32-bit value holds, and 2147483648 one more than a signed one. In the last case window a is
  // complete, but b lacks y, so a must not be returned either.
  const RejectedCase cases[] = {
      {"missing prev_y", document_with("prev_y", std::nullopt)},
      {"missing fullscreen", document_with("fullscreen", std::nullopt)},
      {"width as text", document_with("width", R"("1400")")},
      {"width with a fraction", document_with("width", R"(1400.5)")},
      {"negative width", document_with("width", R"(-1)")},
      {"height beyond 32 bits", document_with("height", R"(4294967296)")},
      {"x beyond signed 32 bits", document_with("x", R"(2147483648)")},
      {"prev_x below signed 32 bits", document_with("prev_x", R"(-2147483649)")},
      {"number beyond 64 bits", document_with("y", R"(18446744073709551616)")},
      {"boolean as text", document_with("maximized", R"("false")")},
      {"boolean as number", document_with("visible", R"(1)")},
      {"null value", document_with("decorated", R"(null)")},
      {"not JSON", "main: 1400x900"},
      {"empty file", ""},
      {"cut short", "{\"main\": {\"width\": 1400"},
      {"trailing garbage", document_with("x", "260") + " }"},
      {"top level array", "[" + document_with("x", "260") + "]"},
      {"entry not an object", R"({"main": [1400, 900]})"},
      {"one good and one faulty window",
       R"({"a": )" + entry_with("x", "1") + R"(, "b": )" + entry_with("y", std::nullopt) + "}"},
  };
  // The unchanged example is read, so each case fails for its own fault.
  ASSERT_TRUE(parse_saved_states(document_with("x", "260")).has_value());
  for (const auto& [what, text] : cases) {
    EXPECT_FALSE(parse_saved_states(text).has_value()) << what << ": " << text;
  }
}

TEST(SavedStateFile, AcceptsFullRangesAndKeepsEveryWindow) {
  // The outermost values that must still be read, next to the rejected ones: width 4294967295 is
  // accepted where 4294967296 as a height is not. A height of 0 is also valid in a file. The
  // adjacent literals join into one before entry_with() is appended.
  const auto limits = parse_saved_states(
      R"({"main": {"width": 4294967295, "height": 0, "x": -2147483648, "y": 2147483647,)"
      R"( "prev_x": 0, "prev_y": -1, "maximized": true, "visible": false, "decorated": false,)"
      R"( "fullscreen": true}, "second": )" +
      entry_with("x", "7") + "}");
  ASSERT_TRUE(limits.has_value());
  ASSERT_EQ(limits->size(), 2U);
  EXPECT_EQ(limits->at("main"), (SavedWindowState{std::numeric_limits<std::uint32_t>::max(), 0,
                                                   std::numeric_limits<std::int32_t>::min(),
                                                   std::numeric_limits<std::int32_t>::max(), 0, -1,
                                                   true, false, false, true}));
  EXPECT_EQ(limits->at("second").x, 7);
  // The second window keeps the example's width, so its values are not mixed with those of main.
  EXPECT_EQ(limits->at("second").width, 1400U);
}

struct MonitorCase {
  const char* what;
  Rect rect;
  bool on_a_monitor;
};

// Only the four corners of the rectangle are tested, each taken as origin plus size. From 0,0 a
// size of 100x50 puts the last corner on 100,50, which counts, while 99x49 stops one pixel short.
// A rectangle that covers the whole monitor has no corner on it and does not count.
TEST(MonitorTest, CornersCountOnTheLeftAndTopEdgesOnly) {
  // One monitor from (100, 50) to (900, 650), exclusive at the right and bottom.
  const std::vector<Monitor> monitors{{Rect{{100, 50}, {800, 600}}, 1.0}};
  const MonitorCase cases[] = {
      {"inside", {{300, 200}, {200, 100}}, true},
      {"top-left corner on the top-left edges", {{100, 50}, {2000, 2000}}, true},
      {"top-right corner on the left edge", {{0, 300}, {100, 100}}, true},
      {"bottom-right corner on the monitor's top-left point", {{0, 0}, {100, 50}}, true},
      {"bottom-left corner just inside", {{899, -100}, {50, 150}}, true},
      {"left corners on the right edge", {{900, 300}, {100, 100}}, false},
      {"top corners on the bottom edge", {{300, 650}, {100, 100}}, false},
      {"bottom-right corner one pixel short", {{0, 0}, {99, 49}}, false},
      {"covers the monitor with every corner outside", {{0, 0}, {1000, 1000}}, false},
      {"far away", {{5000, 5000}, {100, 100}}, false},
      {"sums that would wrap in 32 bits",
       {{std::numeric_limits<std::int32_t>::max(), std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::uint32_t>::max(), std::numeric_limits<std::uint32_t>::max()}},
       false},
  };
  for (const auto& [what, rect, expected] : cases) {
    EXPECT_EQ(rect_on_a_monitor(rect, monitors), expected) << what;
  }
}

TEST(MonitorTest, AnyMonitorQualifies) {
  // The second monitor spans 1920,-200 to 3200,824. A top-left corner at 2400,-150 is therefore on
  // it, while one at 2400,900 is below its bottom edge and right of the first monitor.
  const std::vector<Monitor> two{{Rect{{0, 0}, {1920, 1080}}, 1.0},
                                 {Rect{{1920, -200}, {1280, 1024}}, 2.0}};
  EXPECT_TRUE(rect_on_a_monitor({{2400, -150}, {400, 300}}, two));
  EXPECT_FALSE(rect_on_a_monitor({{2400, 900}, {400, 300}}, two));  // below the second
  // With no monitors at all, no place counts as visible.
  EXPECT_FALSE(rect_on_a_monitor({{10, 10}, {400, 300}}, {}));
}

struct RuleCase {
  const char* what;
  WindowFacts facts;
  bool size_recorded;
  bool move_recorded;
};

// Uses a size and place that differ from the records in the tests, so a value taken from the
// window can be told from a kept one. visible and decorated keep their defaults, which the
// expected records take as true.
WindowFacts facts(bool maximized, bool minimized, bool fullscreen) {
  WindowFacts result;
  result.inner_size = {1000, 700};
  result.outer_position = {40, 30};
  result.maximized = maximized;
  result.minimized = minimized;
  result.fullscreen = fullscreen;
  return result;
}

TEST(EventRules, RecordOnlyWhatTheWindowShowsOfItsNormalGeometry) {
  const RuleCase cases[] = {
      {"normal", facts(false, false, false), true, true},
      // The maximizing move is kept so that prev_x/prev_y hold the normal place.
      {"maximized", facts(true, false, false), false, true},
      {"minimized", facts(false, true, false), false, false},
      {"full screen", facts(false, false, true), false, false},
  };
  const SavedWindowState before{1400, 900, 260, 90, 252, 82, false, true, true, false};
  for (const auto& [what, window, size_recorded, move_recorded] : cases) {
    SavedWindowState resized = before;
    // The event's 640x480 differs from the 1000x700 in the window's facts, which shows that the
    // event's size is the one recorded.
    record_resize(resized, {640, 480}, window);
    EXPECT_EQ(resized.width, size_recorded ? 640U : 1400U) << what;
    EXPECT_EQ(resized.height, size_recorded ? 480U : 900U) << what;

    SavedWindowState moved = before;
    // record_move takes this by reference and keeps it between calls; it starts as false for each
    // case so that no case inherits a maximize from the one before.
    bool at_maximized_place = false;
    record_move(moved, {0, 0}, window, at_maximized_place);
    // A recorded move puts the old place 260,90 into prev_x/prev_y and drops 252,82, for a
    // maximized window as well, since this is its first move.
    const SavedWindowState expected_move =
        move_recorded ? SavedWindowState{1400, 900, 0, 0, 260, 90, false, true, true, false} : before;
    EXPECT_EQ(moved, expected_move) << what;
  }
}

TEST(EventRules, MovesOfAMaximizedWindowKeepThePlaceFromBeforeTheMaximize) {
  SavedWindowState state{1400, 900, 260, 90, 252, 82, false, true, true, false};
  bool at_maximized_place = false;
  // One maximize reported as two moves, the second with the same place
  // reported again, then the window is restored to its normal place.
  record_move(state, {-1, -1}, facts(true, false, false), at_maximized_place);
  // The first move stored 260,90 as the previous place and set the flag. With the flag set, this
  // move changes only x/y; otherwise -1,-1 would replace the normal place.
  record_move(state, {0, 0}, facts(true, false, false), at_maximized_place);
  record_move(state, {0, 0}, facts(true, false, false), at_maximized_place);
  EXPECT_EQ(state, (SavedWindowState{1400, 900, 0, 0, 260, 90, false, true, true, false}));
  // The first move of the window back in its normal state is an ordinary one: 0,0 becomes the
  // previous place and the flag is cleared, ready for the next maximize.
  record_move(state, {260, 90}, facts(false, false, false), at_maximized_place);
  EXPECT_EQ(state, (SavedWindowState{1400, 900, 260, 90, 0, 0, false, true, true, false}));
  EXPECT_FALSE(at_maximized_place);
}

// record_current copies the flags in every state, but takes size and place only from a window that
// is neither maximized, minimized nor full screen. It leaves prev_x/prev_y alone, so 252,82
// survives in each case.
TEST(UpdateRule, KeepsTheNormalGeometryOfAWindowThatIsNotNormal) {
  const SavedWindowState before{1400, 900, 260, 90, 252, 82, false, true, true, false};
  struct Case {
    const char* what;
    WindowFacts window;
    SavedWindowState expected;
  };
  WindowFacts hidden_undecorated = facts(false, false, false);
  hidden_undecorated.visible = false;
  hidden_undecorated.decorated = false;
  WindowFacts zero_size = facts(false, false, false);
  // One zero side is enough to refuse the whole size, so the height of 700 is not taken either;
  // the place 40,30 still is.
  zero_size.inner_size = {0, 700};
  const Case cases[] = {
      {"normal", facts(false, false, false), {1000, 700, 40, 30, 252, 82, false, true, true, false}},
      {"maximized", facts(true, false, false), {1400, 900, 260, 90, 252, 82, true, true, true, false}},
      {"minimized", facts(false, true, false), {1400, 900, 260, 90, 252, 82, false, true, true, false}},
      {"full screen", facts(false, false, true), {1400, 900, 260, 90, 252, 82, false, true, true, true}},
      {"hidden, no frame", hidden_undecorated, {1000, 700, 40, 30, 252, 82, false, false, false, false}},
      {"a zero size is not taken", zero_size, {1400, 900, 40, 30, 252, 82, false, true, true, false}},
  };
  for (const auto& [what, window, expected] : cases) {
    // Each case starts from a fresh copy, so one update cannot affect the next.
    SavedWindowState state = before;
    record_current(state, window);
    EXPECT_EQ(state, expected) << what;
  }
}

}  // namespace
}  // namespace pirsel::windowstate
