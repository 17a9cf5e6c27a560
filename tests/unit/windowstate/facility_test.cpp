/*
 * Tests how a WindowStateFacility restores a window, follows its events and writes its state file,
 * with a FakeWindow and a FakeApp instead of a real window system. A complete run goes through
 * on_setup, on_window_created, window events and on_exit, in that order. The file path kept by the
 * fixture links one run to the next, so a second facility started on it shows what the first one
 * left. Unless a test sets on_change, changing the fake window sends no event: tests set its
 * fields and deliver the matching events separately.
 */
#include "windowstate/facility.hpp"

#include "fake_window.hpp"
#include "platform/system.hpp"
#include "windowstate/state_file.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace pirsel::windowstate {
namespace {

namespace fs = std::filesystem;
using platform::Facility;
using platform::WindowEvent;
using platform::WindowEventKind;
using testing::FakeApp;
using testing::FakeWindow;
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

WindowEvent moved(std::int32_t x, std::int32_t y) { return {WindowEventKind::moved, {}, {x, y}}; }
WindowEvent resized(std::uint32_t width, std::uint32_t height) {
  return {WindowEventKind::resized, {width, height}, {}};
}
const WindowEvent close_requested{WindowEventKind::close_requested, {}, {}};

// A path that cannot be opened gives an empty string and no error, so a test comparing contents
// must first check that it read something.
std::string read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

class WindowStateFacilityTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps test processes running at the same time apart, and remove_all clears
    // what an earlier process with the same id may have left. Neither folder is created here; a
    // first save has to make both.
    folder_ = fs::temp_directory_path() /
              ("windowstate-" + std::string(test->name()) + "-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    file_ = folder_ / "config" / std::string(state_file_name);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A facility as one run of the program has it, set up with its file.
  std::shared_ptr<WindowStateFacility> start(FakeApp& app) {
    // The lambda holds its own copy of the path and ignores the app, so facilities started one
    // after another in a test use the same file.
    auto facility = std::make_shared<WindowStateFacility>(
        [file = file_](platform::App&) -> Result<fs::path> { return file; });
    EXPECT_TRUE(facility->on_setup(app).ok());
    return facility;
  }

  void write_saved(const SavedWindowState& state) {
    // A failed ASSERT returns from this helper only; the test that called it still goes on.
    ASSERT_TRUE(save_state_file(file_, {{"main", state}}).ok());
  }

  fs::path folder_;
  fs::path file_;
};

// The SavedWindowState literals in these tests are positional: width, height, x, y, prev_x,
// prev_y, then the flags maximized, visible, decorated and fullscreen.
struct RestoreCase {
  const char* what;
  SavedWindowState saved;
  // Runs on the new window before the facility sees it, so it can change the monitors or make a
  // call fail.
  std::function<void(FakeWindow&)> prepare;
  std::vector<std::string> calls;
};

// A maximized window is placed at prev_x/prev_y, because x/y then hold its maximized place: with
// x/y at 0,0 and prev at 300,200, it goes to 300,200 and is maximized afterwards. The position is
// skipped when the window cannot place itself or would miss every monitor, as 5000,3000 does on
// the single 1920x1080 screen; the size is still applied. A record with visible false gets no
// show_and_focus.
TEST_F(WindowStateFacilityTest, RestoresTheSixAspectsInOrder) {
  // A real function that does nothing, since calling an empty std::function would throw.
  const auto none = [](FakeWindow&) {};
  const RestoreCase cases[] = {
      {"maximized: placed where it stood before maximizing",
       {1200, 800, 0, 0, 300, 200, true, true, true, false},
       none,
       {"set_decorated(true)", "set_outer_position(300,200)", "set_inner_size(1200,800)",
        "maximize", "set_fullscreen(false)", "show_and_focus"}},
      {"normal, no frame, full screen, hidden",
       {1000, 700, 40, 30, 11, 12, false, false, false, true},
       none,
       {"set_decorated(false)", "set_outer_position(40,30)", "set_inner_size(1000,700)",
        "set_fullscreen(true)"}},
      {"on a second monitor",
       {1000, 700, 2000, 100, 0, 0, false, true, true, false},
       [](FakeWindow& window) { window.screens.push_back({{{1920, 0}, {1280, 1024}}, 1.0}); },
       {"set_decorated(true)", "set_outer_position(2000,100)", "set_inner_size(1000,700)",
        "set_fullscreen(false)", "show_and_focus"}},
      {"off every monitor: size applied, position left",
       {1000, 700, 5000, 3000, 0, 0, false, true, true, false},
       none,
       {"set_decorated(true)", "set_inner_size(1000,700)", "set_fullscreen(false)", "show_and_focus"}},
      {"a window that cannot place itself",
       {1000, 700, 40, 30, 0, 0, false, true, true, false},
       [](FakeWindow& window) { window.placeable = false; },
       {"set_decorated(true)", "set_inner_size(1000,700)", "set_fullscreen(false)", "show_and_focus"}},
      {"a failing step ends the restore",
       {1000, 700, 40, 30, 0, 0, true, true, true, false},
       [](FakeWindow& window) { window.failing_call = "set_inner_size"; },
       {"set_decorated(true)", "set_outer_position(0,0)", "set_inner_size(1000,700)"}},
  };
  for (const auto& [what, saved, prepare, calls] : cases) {
    write_saved(saved);
    FakeApp app;
    auto facility = start(app);
    FakeWindow window("main");
    prepare(window);
    facility->on_window_created(window);
    // The match is exact in order and number, so an extra call fails the case just as a missing
    // one does.
    EXPECT_THAT(window.calls, ElementsAreArray(calls)) << what;
    // The record must stay as saved even where the restore skipped the position or stopped at a
    // failed call; otherwise the next save would lose the user's values.
    EXPECT_EQ(facility->record("main"), saved) << what;
  }
}

TEST_F(WindowStateFacilityTest, WithoutASavedStateRecordsTheWindowAsCreatedAndShowsIt) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
  };
  const Case cases[] = {
      {"no file", [] {}},
      {"a record with every field at its default", [this] { write_saved({}); }},
      {"a faulty file", [this] { std::ofstream(file_, std::ios::trunc) << "{\"main\": {}}"; }},
  };
  for (const auto& [what, prepare] : cases) {
    // Without this, the file saved by one case would still be there for the next.
    fs::remove_all(folder_);
    prepare();
    FakeApp app;
    auto facility = start(app);
    FakeWindow window("main");
    facility->on_window_created(window);
    EXPECT_THAT(window.calls, ElementsAre("show_and_focus")) << what;
    // These are the fake window's starting values. visible is false although show_and_focus has
    // already run, because the record holds the window as it was before being shown.
    EXPECT_EQ(facility->record("main"),
              (SavedWindowState{1400, 900, 260, 90, 0, 0, false, false, true, false}))
        << what;
  }
}

TEST_F(WindowStateFacilityTest, MovesAndResizesCausedByTheRestoreAreNotRecorded) {
  const SavedWindowState saved{1000, 700, 40, 30, 20, 10, false, true, true, false};
  write_saved(saved);
  FakeApp app;
  auto facility = start(app);
  FakeWindow window("main");
  // The window system reports a slightly different place and size, as a
  // frame would cause, while the restore is still running.
  window.on_change = [&](const std::string& call) {
    // The event arrives from inside the setter, before on_window_created has returned, so the
    // facility has to tell its own changes from the user's while it is still making them.
    if (call.starts_with("set_outer_position")) facility->on_window_event(window, moved(47, 37));
    if (call.starts_with("set_inner_size")) facility->on_window_event(window, resized(990, 690));
  };
  facility->on_window_created(window);
  EXPECT_EQ(facility->record("main"), saved);

  // Once restored, the same reports are the user's and are recorded.
  window.on_change = nullptr;
  // The place recorded until now, 40,30, moves to prev_x/prev_y and 47,37 takes its place; the
  // older 20,10 is dropped.
  facility->on_window_event(window, moved(47, 37));
  facility->on_window_event(window, resized(990, 690));
  EXPECT_EQ(facility->record("main"),
            (SavedWindowState{990, 690, 47, 37, 40, 30, false, true, true, false}));
}

TEST_F(WindowStateFacilityTest, ARestoredMaximizedWindowKeepsItsNormalPlaceThroughLaterMoves) {
  const SavedWindowState saved{1000, 700, 0, 0, 300, 200, true, true, true, false};
  write_saved(saved);
  FakeApp app;
  auto facility = start(app);
  FakeWindow window("main");
  facility->on_window_created(window);
  // The window system reports the maximized window's place after the
  // restore, in two steps.
  facility->on_window_event(window, moved(-1, -1));
  // If either move were treated as an ordinary one, the old x/y would be pushed into prev_x/prev_y
  // and the normal place 300,200 would be lost.
  facility->on_window_event(window, moved(0, 0));
  window.position = {0, 0};
  facility->on_window_event(window, close_requested);
  EXPECT_EQ(facility->record("main"), saved);
}

// One run in which the user leaves the window in some state and closes it,
// then the next run.
struct SessionCase {
  const char* what;
  // Plays the user's part between the restore and the close request, setting the window's fields
  // and sending the events that go with them.
  std::function<void(FakeWindow&, Facility&)> user;
  SavedWindowState saved;
  std::vector<std::string> next_run_calls;
};

// Each case checks both halves of the trip: the exact record written at exit, and the calls a new
// facility makes on a new window from that file.
TEST_F(WindowStateFacilityTest, TheNextRunGetsBackWhatTheUserLeft) {
  const SessionCase cases[] = {
      {"moved and resized",
       [](FakeWindow& window, Facility& facility) {
         window.position = {300, 120};
         facility.on_window_event(window, moved(300, 120));
         window.size = {1000, 700};
         facility.on_window_event(window, resized(1000, 700));
       },
       {1000, 700, 300, 120, 260, 90, false, true, true, false},
       {"set_decorated(true)", "set_outer_position(300,120)", "set_inner_size(1000,700)",
        "set_fullscreen(false)", "show_and_focus"}},
      {"maximized after a move: the place before maximizing comes back, then the maximize",
       [](FakeWindow& window, Facility& facility) {
         window.position = {300, 120};
         facility.on_window_event(window, moved(300, 120));
         // openbox reports a maximize as two moves: with the frame's border, then without.
         window.maximized = true;
         // This first maximized move saves 300,120 as the previous place. The second one changes
         // only x/y, so the record ends with 0,0 and prev 300,120, and the next run places the
         // window at 300,120 before maximizing it.
         window.position = {-1, -1};
         facility.on_window_event(window, moved(-1, -1));
         window.position = {0, 0};
         facility.on_window_event(window, moved(0, 0));
         window.size = {1920, 1080};
         // The size of a maximized window is not recorded, which keeps 1400x900 for the next run.
         facility.on_window_event(window, resized(1920, 1080));
       },
       {1400, 900, 0, 0, 300, 120, true, true, true, false},
       {"set_decorated(true)", "set_outer_position(300,120)", "set_inner_size(1400,900)", "maximize",
        "set_fullscreen(false)", "show_and_focus"}},
      {"full screen: the normal size and place stay",
       [](FakeWindow& window, Facility& facility) {
         window.fullscreen = true;
         window.position = {0, 0};
         // Neither event is recorded in full screen; prev_x/prev_y therefore stay 0,0 instead of
         // taking 260,90.
         facility.on_window_event(window, moved(0, 0));
         window.size = {1920, 1080};
         facility.on_window_event(window, resized(1920, 1080));
       },
       {1400, 900, 260, 90, 0, 0, false, true, true, true},
       {"set_decorated(true)", "set_outer_position(260,90)", "set_inner_size(1400,900)",
        "set_fullscreen(true)", "show_and_focus"}},
      {"minimized: the size and place from before minimizing",
       [](FakeWindow& window, Facility& facility) {
         // The flag is set before the events are sent, because the facility judges an event by the
         // state the window shows at that moment.
         window.minimized = true;
         window.position = {-32000, -32000};
         facility.on_window_event(window, moved(-32000, -32000));
         window.size = {160, 28};
         facility.on_window_event(window, resized(160, 28));
       },
       {1400, 900, 260, 90, 0, 0, false, true, true, false},
       {"set_decorated(true)", "set_outer_position(260,90)", "set_inner_size(1400,900)",
        "set_fullscreen(false)", "show_and_focus"}},
      {"changed with no event: the close request reads the window",
       [](FakeWindow& window, Facility&) {
         // Without a move event prev_x/prev_y stay 0,0: reading the window updates its size, place
         // and flags but not its previous place.
         window.position = {500, 400};
         window.size = {800, 600};
         window.decorated = false;
       },
       {800, 600, 500, 400, 0, 0, false, true, false, false},
       {"set_decorated(false)", "set_outer_position(500,400)", "set_inner_size(800,600)",
        "set_fullscreen(false)", "show_and_focus"}},
  };
  for (const auto& [what, user, saved, next_run_calls] : cases) {
    fs::remove_all(folder_);
    {
      FakeApp app;
      auto facility = start(app);
      FakeWindow window("main");
      facility->on_window_created(window);
      user(window, *facility);
      facility->on_window_event(window, close_requested);
      // app.windows is empty here, so the facility finds no window under the label and must save
      // what it recorded at the close request.
      facility->on_exit(app);  // the window is gone by now
    }
    EXPECT_EQ(load_state_file(file_), (SavedStates{{"main", saved}})) << what;

    FakeApp app;
    auto facility = start(app);
    FakeWindow window("main");
    facility->on_window_created(window);
    EXPECT_THAT(window.calls, ElementsAreArray(next_run_calls)) << what;
  }
}

TEST_F(WindowStateFacilityTest, ExitBringsOpenWindowsUpToDateBeforeSaving) {
  FakeApp app;
  auto facility = start(app);
  FakeWindow open("main");
  FakeWindow closed("second");
  facility->on_window_created(open);
  facility->on_window_created(closed);
  facility->on_window_event(closed, close_requested);
  closed.position = {999, 999};  // no longer asked: the window is gone
  open.position = {10, 20};
  open.maximized = true;
  // Only this window can be found at exit; the one labelled second is left out, as a closed window
  // would be.
  app.windows.emplace("main", &open);

  facility->on_exit(app);
  const SavedStates saved = load_state_file(file_);
  // The maximized flag is read at exit, but 10,20 is not taken as the normal place, since the
  // window is maximized by then.
  EXPECT_EQ(saved.at("main"), (SavedWindowState{1400, 900, 260, 90, 0, 0, true, true, true, false}));
  EXPECT_EQ(saved.at("second"), (SavedWindowState{1400, 900, 260, 90, 0, 0, false, true, true, false}));
}

TEST_F(WindowStateFacilityTest, OnlyANormalExitWritesTheFile) {
  write_saved({1000, 700, 40, 30, 0, 0, false, true, true, false});
  const std::string before = read_file(file_);
  ASSERT_FALSE(before.empty());

  // A run whose window moves and closes, but whose process is ended at once
  // (as after an installer starts) instead of through the normal exit.
  const auto run = [this](bool normal_exit) {
    FakeApp app;
    auto facility = start(app);
    FakeWindow window("main");
    facility->on_window_created(window);
    window.position = {500, 400};
    facility->on_window_event(window, moved(500, 400));
    facility->on_window_event(window, close_requested);
    if (normal_exit) facility->on_exit(app);
  };
  // The statement runs in a child process, as exit_process would otherwise end the test program
  // itself.
  EXPECT_EXIT(
      {
        run(false);
        platform::exit_process(0);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(file_), before);

  // The same run inside this process also lets the facility be destroyed, which must not write the
  // file either.
  run(false);
  EXPECT_EQ(read_file(file_), before);
  run(true);
  // The run with on_exit shows that the same move does reach the file, so the unchanged contents
  // above come from the skipped exit.
  EXPECT_EQ(load_state_file(file_).at("main").x, 500);
}

}  // namespace
}  // namespace pirsel::windowstate
