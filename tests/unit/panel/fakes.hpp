/*
 * Stands in for the platform layer so that panel code can be tested without a display or a web
 * engine. The fakes record calls in public members, and several take an optional error text that
 * makes a call fail, so a test sets the state, runs the code and reads the records. FakeWindow
 * owns its view and the view refers back to it; FakeApp joins a window, a queued UI thread and the
 * stores. QueuedUi guards its queue with a mutex, while the recording fakes have no locks and
 * belong to one thread at a time.
 */
#pragma once

#include "platform/app.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"
#include "platform/webview.hpp"
#include "platform/window.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

namespace pirsel::panel::testing {

class FakeWindow;

// A web view that records what it is asked to do.
class FakeWebView final : public platform::WebView {
 public:
  explicit FakeWebView(platform::Window& window) : window_(window) {}

  platform::Window& window() override { return window_; }
  Result<std::string> url() const override {
    if (!shown_url) return make_error("no page");
    return *shown_url;
  }
  Status navigate(const std::string& url) override {
    navigations.push_back(url);
    return {};
  }
  Status evaluate(const std::string& script) override {
    scripts.push_back(script);
    return {};
  }
  std::uint64_t pages_shown() const override { return pages; }
  // The call is counted before an error is returned, so prints tells how often printing was asked
  // for, not how often it worked.
  Status print() override {
    ++prints;
    if (print_error) return make_error(*print_error);
    return {};
  }

  // Empty until a test sets it, and url() fails as long as it is. navigate() records its argument
  // but does not change this.
  std::optional<std::string> shown_url;
  // The answer of pages_shown(). No method here moves it, so a test that needs a new page to
  // appear raises it by hand.
  std::uint64_t pages = 1;
  std::optional<std::string> print_error;
  std::vector<std::string> navigations;
  std::vector<std::string> scripts;
  int prints = 0;

 private:
  // Not owned, so the view must not outlive its window; FakeWindow ensures this by holding the
  // view as a member.
  platform::Window& window_;
};

// A window whose full-screen switch answers the state last asked for, as the
// layer's windows do, and can be made to fail.
class FakeWindow final : public platform::Window {
 public:
  // The view only stores the reference, so it may receive *this before the window is fully built.
  // The window must then stay at this address.
  explicit FakeWindow(std::string label = "main") : label_(std::move(label)), view_(*this) {}

  const std::string& label() const override { return label_; }
  platform::WebView& webview() override { return view_; }
  FakeWebView& fake_view() { return view_; }

  Result<bool> is_fullscreen() const override {
    if (query_error) return make_error(*query_error);
    return fullscreen;
  }
  // On a failure fullscreen keeps its old value, so a test can tell a refused switch from one that
  // was made.
  Status set_fullscreen(bool on) override {
    if (set_error) return make_error(*set_error);
    fullscreen = on;
    return {};
  }

  std::vector<platform::Monitor> monitors() const override { return {}; }
  double scale_factor() const override { return 1.0; }
  platform::Size inner_size() const override { return {}; }
  platform::Position outer_position() const override { return {}; }
  bool is_maximized() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_visible() const override { return true; }
  bool is_decorated() const override { return true; }
  bool can_place_itself() const override { return true; }
  Status set_decorated(bool) override { return {}; }
  Status set_outer_position(platform::Position) override { return {}; }
  Status set_inner_size(platform::Size) override { return {}; }
  Status maximize() override { return {}; }
  Status show_and_focus() override { return {}; }
  void close() override {}
  void announce(const std::string& text) override { announced.push_back(text); }
  // The answer arrives before ask() returns and carries no choice, so callers must cope with a
  // callback that runs inside the call.
  void ask(platform::MessageDialog, std::function<void(platform::DialogAnswer)> answered) override {
    answered(std::nullopt);
  }

  bool fullscreen = false;
  std::vector<std::string> announced;
  std::optional<std::string> query_error;
  std::optional<std::string> set_error;

 private:
  std::string label_;
  FakeWebView view_;
};

class FakeOpener final : public platform::Opener {
 public:
  // The URL is recorded even when error is set, so opened lists the attempts and not the
  // successes.
  Status open_url(const std::string& url) override {
    opened.push_back(url);
    if (error) return make_error(*error);
    return {};
  }
  std::vector<std::string> opened;
  std::optional<std::string> error;
};

// Turns the program's records on and collects the lines they write to
// standard error while the object lives.
class CapturedLog {
 public:
  CapturedLog() {
    ::setenv("PIRSEL_LOG", "debug", 1);
    // Runs after the variable is set, so that the new value is what it finds. The destructor
    // restores neither the variable nor the log settings; both outlast the object.
    log::configure_from_environment();
    ::testing::internal::CaptureStderr();
  }
  // GoogleTest allows one capture of standard error at a time, so a capture that was never read
  // must be ended here before another CapturedLog can begin.
  ~CapturedLog() {
    if (!taken_) (void)::testing::internal::GetCapturedStderr();
  }

  // The records written so far; ends the capture.
  std::vector<std::string> lines() {
    // Keeps the destructor from ending the capture a second time. For the same reason lines() can
    // be called once per object.
    taken_ = true;
    std::istringstream text(::testing::internal::GetCapturedStderr());
    std::vector<std::string> result;
    for (std::string line; std::getline(text, line);) result.push_back(line);
    return result;
  }

 private:
  bool taken_ = false;
};

inline std::string info_record(const std::string& text) { return "info morva_pirsel_lib: " + text; }
inline std::string warn_record(const std::string& text) {
  return "warning morva_pirsel_lib: " + text;
}

// A UI thread that the test drives: closures wait in a queue until the test
// runs them.
class QueuedUi final : public platform::UiDispatcher {
 public:
  void post(std::function<void()> work) override {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
    arrived_.notify_all();
  }
  // Runs the next closure; false when none came within the time.
  bool run_next(std::chrono::seconds within = std::chrono::seconds(10)) {
    std::unique_lock lock(mutex_);
    // The predicate is tested before waiting, so work posted earlier is found at once, and a
    // spurious wake-up does not reach front() on an empty queue.
    if (!arrived_.wait_for(lock, within, [this] { return !queue_.empty(); })) return false;
    auto work = std::move(queue_.front());
    queue_.pop_front();
    // The closure runs without the lock: one that posts more work would otherwise wait for a mutex
    // its own thread holds.
    lock.unlock();
    work();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<std::function<void()>> queue_;
};

// Drops the callbacks without calling them, so code that asks through these dialogs gets no
// answer. FakeWindow::ask, in contrast, answers at once.
class NoDialogs final : public platform::Dialogs {
 public:
  void show(platform::MessageDialog, std::function<void(platform::DialogAnswer)>) override {}
  void open_progress(platform::ProgressDialog,
                     std::function<void(std::shared_ptr<platform::ProgressWindow>)>,
                     std::function<void()>) override {}
};

class FakeApp final : public platform::App {
 public:
  const platform::Context& context() const override { return context_; }
  platform::StateStore& states() override { return states_; }
  platform::TaskRuntime& tasks() override { return tasks_; }
  platform::Dialogs& dialogs() override { return dialogs_; }
  Status register_facility(std::shared_ptr<platform::Facility>) override { return {}; }
  Result<platform::Window*> build_window(platform::WindowSettings) override {
    return make_error("not here");
  }
  platform::Window* window(std::string_view label) override {
    // Clearing has_main_window makes the lookup give null, which lets a test play the case of a
    // missing main window.
    return label == main_window.label() && has_main_window ? &main_window : nullptr;
  }
  void pre_exit_cleanup() override {}
  void quit() override {}

  // Must be declared before tasks_, which is constructed from it: members are built in order of
  // declaration and destroyed in reverse, so the runtime goes first.
  QueuedUi ui;
  FakeWindow main_window{"main"};
  bool has_main_window = true;

 private:
  platform::Context context_;
  platform::StateStore states_;
  NoDialogs dialogs_;
  platform::TaskRuntime tasks_{ui};
};

}  // namespace pirsel::panel::testing
