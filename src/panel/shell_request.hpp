#pragma once

#include "platform/webview.hpp"
#include "platform/window.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace pirsel::panel {

// The prefix that marks a document title as a request to the shell.
inline constexpr std::string_view shell_request_prefix = "PIRSEL-KABUK:";

// A title read as a request: the command, and the title the page had before
// it wrote the request.
struct ShellRequest {
  std::string command;
  std::string saved_title;
};

// Reads "PIRSEL-KABUK:" + command + "|" + stamp + "|" + saved title. The
// command runs to the first vertical line (or the end), the saved title is
// everything after the second one (empty when there is no second one).
// Nothing is trimmed or case-folded. None when the title is not a request.
std::optional<ShellRequest> parse_shell_request(std::string_view title);

// The script that puts a saved title back in the page.
std::string restore_title_script(std::string_view saved_title);

// What the shell requests start. Each is called on the UI thread; an empty
// slot is skipped after its record has been written.
struct ShellActions {
  std::function<void()> request_update_check;
  std::function<void(platform::Window&)> toggle_fullscreen;
  // Given the label of the requesting window.
  std::function<void(const std::string& window_label)> print_page;
  std::function<void()> reload_with_return_address;
};

// Restores the page's title, then records and dispatches the request. A
// title that is not a request is ignored.
void handle_shell_request(platform::WebView& webview, std::string_view title,
                          const ShellActions& actions);

// The title-change handler: ordinary titles are left alone, requests go to
// handle_shell_request.
void on_title_changed(platform::WebView& webview, const std::string& title,
                      const ShellActions& actions);

}  // namespace pirsel::panel
