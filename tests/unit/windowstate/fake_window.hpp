/*
 * Provides a window and an application for window state tests that need no window system. The
 * window's getters return public fields that a test may set at any time, while its state setters
 * go through change(), which logs the call, then either fails or updates the field and runs
 * on_change. Tests read the log in calls to check what was asked and in which order. FakeApp finds
 * windows by label, and the services these tests do not need abort when used.
 */
#pragma once

#include "platform/app.hpp"
#include "platform/webview.hpp"

#include <cstdlib>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace pirsel::windowstate::testing {

// A window whose state the test scripts; it records every change asked of
// it, and its setters change the scripted state the way a window system
// would. `on_change` lets a test play the events a window system reports
// while the change is being made.
class FakeWindow final : public platform::Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}

  // Holds one text per request, such as "set_inner_size(1000,700)"; reading the window's state
  // leaves no entry.
  std::vector<std::string> calls;
  std::vector<platform::Monitor> screens{{platform::Rect{{0, 0}, {1920, 1080}}, 1.0}};
  // At 260,90 this size ends at 1660,990, so the default window lies fully on the default screen.
  platform::Size size{1400, 900};
  platform::Position position{260, 90};
  bool maximized = false;
  bool minimized = false;
  bool fullscreen = false;
  bool visible = false;
  bool decorated = true;
  // Only reported through can_place_itself(); set_outer_position() still works when this is false,
  // so a needless call shows up in the log.
  bool placeable = true;
  // Matched against the start of the logged text, so "set_inner_size" fails that call for whatever
  // size is given.
  std::string failing_call;
  std::function<void(const std::string& call)> on_change;

  const std::string& label() const override { return label_; }
  platform::WebView& webview() override { std::abort(); }
  Result<bool> is_fullscreen() const override { return fullscreen; }
  std::vector<platform::Monitor> monitors() const override { return screens; }
  double scale_factor() const override { return 1.0; }
  platform::Size inner_size() const override { return size; }
  platform::Position outer_position() const override { return position; }
  bool is_maximized() const override { return maximized; }
  bool is_minimized() const override { return minimized; }
  bool is_visible() const override { return visible; }
  bool is_decorated() const override { return decorated; }
  bool can_place_itself() const override { return placeable; }

  Status set_fullscreen(bool on) override {
    return change("set_fullscreen(" + std::string(on ? "true" : "false") + ")", [&] { fullscreen = on; });
  }
  Status set_decorated(bool on) override {
    return change("set_decorated(" + std::string(on ? "true" : "false") + ")", [&] { decorated = on; });
  }
  Status set_outer_position(platform::Position to) override {
    return change("set_outer_position(" + std::to_string(to.x) + "," + std::to_string(to.y) + ")",
                  [&] { position = to; });
  }
  Status set_inner_size(platform::Size to) override {
    return change("set_inner_size(" + std::to_string(to.width) + "," + std::to_string(to.height) + ")",
                  [&] { size = to; });
  }
  // Only the flag changes; a test that needs the maximized size and place must set them itself.
  Status maximize() override { return change("maximize", [&] { maximized = true; }); }
  Status show_and_focus() override { return change("show_and_focus", [&] { visible = true; }); }
  void close() override { calls.push_back("close"); }
  void announce(const std::string&) override {}
  void ask(platform::MessageDialog, std::function<void(platform::DialogAnswer)> answered) override {
    calls.push_back("ask");
    // The answer comes before ask() returns, so a caller must be ready for its callback to run at
    // once.
    answered(std::nullopt);
  }

 private:
  Status change(const std::string& call, const std::function<void()>& apply) {
    // Logged before the failure check, so a failing call still appears as the last entry when the
    // caller stops there.
    calls.push_back(call);
    // An empty text is a prefix of every call, so without the second condition every call would
    // fail by default.
    if (call.starts_with(failing_call) && !failing_call.empty()) return make_error(call + " failed");
    apply();
    // Runs after the field has changed, so a handler that reads the window sees the new state; a
    // failed call never gets here.
    if (on_change) on_change(call);
    return {};
  }

  std::string label_;
};

// An application that only knows its windows, its context and its states.
class FakeApp final : public platform::App {
 public:
  // The pointers are not owned, so each window must outlive its use through the app. std::less<>
  // lets window() search by string_view without building a string.
  std::map<std::string, platform::Window*, std::less<>> windows;
  platform::Context context_value;
  platform::StateStore store;

  const platform::Context& context() const override { return context_value; }
  platform::StateStore& states() override { return store; }
  platform::TaskRuntime& tasks() override { std::abort(); }
  platform::Dialogs& dialogs() override { std::abort(); }
  Status register_facility(std::shared_ptr<platform::Facility>) override { std::abort(); }
  Result<platform::Window*> build_window(platform::WindowSettings) override { std::abort(); }
  platform::Window* window(std::string_view label) override {
    const auto found = windows.find(label);
    return found == windows.end() ? nullptr : found->second;
  }
  void pre_exit_cleanup() override {}
  void quit() override {}
};

}  // namespace pirsel::windowstate::testing
