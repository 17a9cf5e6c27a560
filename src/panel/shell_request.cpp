/*
 * Reads requests that the page writes into its document title and starts the matching action.
 * on_title_changed lets ordinary titles go, parse_shell_request splits the rest, and
 * handle_shell_request first has the page put its old title back, then compares the command with
 * the known ones. The actions come from the caller in ShellActions.
 */
#include "panel/shell_request.hpp"

#include "panel/page_script.hpp"
#include "panel/script_literal.hpp"
#include "platform/log.hpp"

namespace pirsel::panel {

std::optional<ShellRequest> parse_shell_request(std::string_view title) {
  if (!title.starts_with(shell_request_prefix)) return std::nullopt;
  const std::string_view rest = title.substr(shell_request_prefix.size());
  const auto first = rest.find('|');
  if (first == std::string_view::npos) return ShellRequest{std::string(rest), {}};
  const auto second = rest.find('|', first + 1);
  ShellRequest request{std::string(rest.substr(0, first)), {}};
  // For "yenile|17|Fatura | Mart" the lines are found at 6 and 9, so the saved title is "Fatura |
  // Mart" with its own vertical line kept. The stamp between them is skipped.
  if (second != std::string_view::npos) request.saved_title = rest.substr(second + 1);
  return request;
}

std::string restore_title_script(std::string_view saved_title) {
  // The literal's escaping keeps a quotation mark or line break in the title from ending the
  // string in the script.
  return "document.title = " + script_literal(saved_title) + ";";
}

void handle_shell_request(platform::WebView& webview, std::string_view title,
                          const ShellActions& actions) {
  // The title is restored before the command is looked at, so an unknown command gets its title
  // back too.
  const auto request = parse_shell_request(title);
  if (!request) return;
  // A failed hand-over is left to the page, which puts its title back itself
  // after half a second.
  (void)webview.evaluate(restore_title_script(request->saved_title));

  const std::string& command = request->command;
  if (command == "guncelleme") {
    log::info("güncelleme denetimi isteği: panel sayfası");
    // Calling an empty std::function throws, hence the test before each action.
    if (actions.request_update_check) actions.request_update_check();
  } else if (command == "tam-ekran") {
    if (actions.toggle_fullscreen) actions.toggle_fullscreen(webview.window());
  } else if (command == "yazdir") {
    log::info("yazdırma isteği: panel sayfası");
    if (actions.print_page) actions.print_page(webview.window().label());
  } else if (command == "baglanti-koptu") {
    // The page script's own report that its offline banner appeared. The
    // words are the shell's: the request carries none.
    webview.window().announce(std::string(offline_banner_text));
  } else if (command == "yenile") {
    log::info("yenileme isteği: panel sayfası");
    if (actions.reload_with_return_address) actions.reload_with_return_address();
  } else {
    log::warn("bilinmeyen kabuk isteği: " + command);
  }
}

void on_title_changed(platform::WebView& webview, const std::string& title,
                      const ShellActions& actions) {
  // The restoring script changes the title once more; when the saved title is an ordinary one,
  // that change ends here.
  if (!title.starts_with(shell_request_prefix)) return;
  handle_shell_request(webview, title, actions);
}

}  // namespace pirsel::panel
