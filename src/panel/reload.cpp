#include "panel/window_actions.hpp"

#include "platform/origins.hpp"
#include "startpage/start_address.hpp"

namespace pirsel::panel {

void reload_through_start_page(platform::WebView& webview) {
  const auto address =
      startpage::start_page_address_with_return(return_address_for(webview.url()));
  // A failed navigation leaves the page as it is; nothing else can be done.
  (void)webview.navigate(address);
}

void reload_with_return_address(platform::App& app) {
  if (auto* window = app.window(platform::main_window_label)) reload_through_start_page(window->webview());
}

}  // namespace pirsel::panel
