#include "panel/handlers.hpp"

#include "panel/failed_load.hpp"
#include "panel/permission_requests.hpp"
#include "panel/policy.hpp"
#include "panel/window_actions.hpp"
#include "platform/log.hpp"
#include "platform/opener.hpp"

namespace pirsel::panel {

ShellActions window_actions(const platform::AppHandle& app) {
  ShellActions actions;
  actions.toggle_fullscreen = [](platform::Window& window) { toggle_fullscreen(window); };
  actions.print_page = [app](const std::string& label) { print_page(app, label); };
  actions.reload_with_return_address = [app] { reload_with_return_address(*app); };
  return actions;
}

void on_page_process_gone(const platform::AppHandle& app, CrashBackoff& backoff,
                          platform::WebView& webview) {
  const auto delay = backoff.delay_after_death(CrashBackoff::Clock::now());
  log::warn("sayfa işlemi sonlandı; sayfa " + std::to_string(delay.count()) +
            " saniye sonra başlangıç sayfasından yeniden açılıyor");
  reload_through_start_page_later(app, webview, delay);
}

void install_handlers(platform::WindowSettings& settings, const platform::AppHandle& app,
                      std::shared_ptr<PendingDownloads> pending, ShellActions actions) {
  settings.on_navigation = [app](const platform::Navigation& navigation) {
    return decide_navigation(app->states().state<platform::Opener>(), navigation);
  };
  settings.on_new_window = [app](const std::string& url) {
    handle_new_window(app->states().state<platform::Opener>(), url);
  };
  settings.on_download_requested = [pending](platform::WebView&,
                                             platform::DownloadRequest& request) {
    return on_download_requested(*pending, request);
  };
  settings.on_download_finished = [pending](platform::WebView& webview,
                                            const platform::DownloadEnd& end) {
    return on_download_finished(*pending, webview, end);
  };
  settings.on_title_changed = [actions = std::move(actions)](platform::WebView& webview,
                                                             const std::string& title) {
    on_title_changed(webview, title, actions);
  };
  settings.on_page_process_gone = [app, backoff = std::make_shared<CrashBackoff>()](
                                      platform::WebView& webview) {
    on_page_process_gone(app, *backoff, webview);
  };
  settings.on_permission_requested =
      [memory = std::make_shared<NotificationMemory>(NotificationMemory{
           notification_answers_file(app->context().identifier), {}, false, false, {}})](
          platform::Window& window, const platform::PermissionRequest& request,
          std::function<void(bool)> answer) {
        on_permission_requested(memory, window, request, std::move(answer));
      };
  settings.on_load_failed = [app](platform::WebView& webview,
                                  const platform::LoadFailure& failure) {
    return on_load_failed(app->states().state<platform::Opener>(), webview, failure);
  };
}

}  // namespace pirsel::panel
