#pragma once

#include <optional>
#include <string>
#include <string_view>

// What a screen reader hears of the start page. The engine makes no sound
// when the page's status line or countdown changes, so the page tells the
// shell its state and the shell announces it in words of its own: nothing
// the page sends is ever spoken.
namespace pirsel::startpage {

enum class PageState { connecting, failed, failed_certificate, counting_down, opening };

// One report of the page: its state, and for the countdown the seconds left.
struct StateReport {
  PageState state = PageState::connecting;
  int seconds_left = 0;
};

// Reads the arguments of the page's `durum_bildir` call, a JSON object with
// "durum" ("baglaniyor", "basarisiz", "sertifika", "sayac" or "aciliyor")
// and, for "sayac", a whole number "kalan". None for anything else.
std::optional<StateReport> parse_state_report(std::string_view arguments_json);

// Decides what to announce for each report of one window's start page. A
// state is announced when it is entered, never again while it lasts; the
// countdown only once, when five seconds or fewer are left, so that a
// listener hears that the next attempt is near but not every second of it.
class StartPageAnnouncer {
 public:
  // `host` is the panel host the failure texts name.
  explicit StartPageAnnouncer(std::string host);

  // The text to announce for this report, or none.
  std::optional<std::string> announcement(const StateReport& report);

 private:
  std::string host_;
  std::optional<PageState> state_;
  bool countdown_announced_ = false;
};

// The seconds left when the countdown is announced, at the latest.
inline constexpr int countdown_announced_from = 5;

}  // namespace pirsel::startpage
