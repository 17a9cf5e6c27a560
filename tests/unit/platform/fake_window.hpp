#pragma once

#include "platform/window.hpp"

#include <cstdlib>
#include <string>
#include <vector>

namespace pirsel::platform {

// A window as the command layer sees it: a label and fixed answers to the
// state queries.
class FakeWindow final : public Window {
 public:
  explicit FakeWindow(std::string label) : label_(std::move(label)) {}
  const std::string& label() const override { return label_; }
  WebView& webview() override { std::abort(); }
  Result<bool> is_fullscreen() const override { return true; }
  Status set_fullscreen(bool) override { return {}; }
  std::vector<Monitor> monitors() const override { return {{{{-1920, 0}, {1920, 1080}}, 1.5}}; }
  double scale_factor() const override { return 2.0; }
  Size inner_size() const override { return {1100, 720}; }
  Position outer_position() const override { return {40, 30}; }
  bool is_maximized() const override { return false; }
  bool is_minimized() const override { return false; }
  bool is_visible() const override { return true; }
  bool is_decorated() const override { return true; }
  bool can_place_itself() const override { return true; }
  Status set_decorated(bool) override { return {}; }
  Status set_outer_position(Position) override { return {}; }
  Status set_inner_size(Size) override { return {}; }
  Status maximize() override { return {}; }
  Status show_and_focus() override { return {}; }
  void close() override {}
  void announce(const std::string&) override {}
  void ask(MessageDialog, std::function<void(DialogAnswer)> answered) override {
    answered(std::nullopt);
  }

 private:
  std::string label_;
};

}  // namespace pirsel::platform
