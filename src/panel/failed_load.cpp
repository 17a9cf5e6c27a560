#include "panel/failed_load.hpp"

#include "build_settings.hpp"
#include "panel/policy.hpp"
#include "panel/url.hpp"
#include "platform/log.hpp"
#include "startpage/start_address.hpp"

#include <optional>
#include <string>

namespace pirsel::panel {
namespace {

bool is_panel_page(const std::string& url) {
  const auto parsed = parse_url(url);
  return parsed && parsed->scheme == "https" && parsed->host == build::panel_host;
}

// A load stopped by a policy answer (a refused document, a download) or
// cancelled has been decided already; acting again would do it twice.
bool decided_already(platform::LoadFailureKind kind) {
  return kind == platform::LoadFailureKind::policy || kind == platform::LoadFailureKind::cancelled;
}

// Where the window goes when a page of the live panel host could not be
// loaded: the start page, which names the reason, waits a whole countdown and
// then returns to that page. None for any other URL.
std::optional<std::string> start_page_after_failure(const platform::LoadFailure& failure) {
  if (!is_panel_page(failure.url)) return std::nullopt;
  const auto reason = failure.kind == platform::LoadFailureKind::tls
                          ? startpage::FailureReason::certificate
                          : startpage::FailureReason::network;
  return startpage::start_page_address_after_failure(failure.url, reason);
}

}  // namespace

bool on_load_failed(platform::Opener& opener, platform::WebView& webview,
                    const platform::LoadFailure& failure) {
  if (decided_already(failure.kind)) return false;
  if (const auto start_page = start_page_after_failure(failure)) {
    log::info("panel sayfası yüklenemedi (" +
              std::string(failure.kind == platform::LoadFailureKind::tls ? "sertifika" : "ağ") +
              "), başlangıç sayfasına dönülüyor: " + failure.url);
    const auto sent = webview.navigate(*start_page);
    if (!sent) log::warn("başlangıç sayfası açılamadı: " + sent.error().text);
    return sent.ok();
  }
  // A main-frame document of another host is refused when its response
  // arrives; when that host cannot be reached there is no response, so the
  // same decision is made here: it opens outside and the view keeps its page.
  return decide_navigation(opener, {failure.url, platform::NavigationStage::main_frame_document}) ==
         platform::NavigationAnswer::refuse;
}

}  // namespace pirsel::panel
