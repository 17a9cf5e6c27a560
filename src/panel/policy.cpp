/*
 * Sorts URLs into those that stay in the main window, those handed to the desktop and those
 * dropped. Each URL is parsed once, passes judges whether it stays, and open_parsed_outside sends
 * web, mail and telephone URLs to the opener. Navigation adds the engine's stage to that
 * judgement, while a new-window request skips it and goes straight to the outside opening.
 */
#include "panel/policy.hpp"

#include "build_settings.hpp"
#include "panel/url.hpp"
#include "platform/log.hpp"
#include "platform/origins.hpp"

#include <algorithm>
#include <array>

namespace pirsel::panel {
namespace {

bool is_web_scheme(std::string_view scheme) { return scheme == "http" || scheme == "https"; }

bool is_outside_scheme(std::string_view scheme) {
  return is_web_scheme(scheme) || scheme == "mailto" || scheme == "tel";
}

bool passes(const ParsedUrl& url) {
  const auto& kept = schemes_kept_whatever_the_host;
  // Checked before the host, because URLs such as about:blank have none and would fail the next
  // test.
  if (std::find(kept.begin(), kept.end(), url.scheme) != kept.end()) return true;
  if (!url.host) return false;
  if (url.scheme == "http") {
    // Where asset_http_host is empty no http URL stays, not even one whose host came out empty.
    return !platform::asset_http_host.empty() && *url.host == platform::asset_http_host;
  }
  // The whole host must be equal, so a subdomain of the panel host does not stay.
  if (url.scheme == "https") return *url.host == build::panel_host;
  return false;
}

// `parsed` is `url` already read, so a refused navigation is parsed once.
void open_parsed_outside(platform::Opener& opener, const std::string& url,
                         const std::optional<ParsedUrl>& parsed) {
  if (!parsed || !is_outside_scheme(parsed->scheme)) return;
  // The engine hands over the URL in its normalised serialisation already;
  // it goes out exactly as the page had it, query and fragment included.
  const auto opened = opener.open_url(url);
  if (opened) {
    log::info("sistem tarayıcısında açıldı: " + url);
  } else {
    log::warn("bağlantı açılamadı " + url + ": " + opened.error().text);
  }
}

platform::NavigationAnswer decide(platform::Opener& opener,
                                  const platform::Navigation& navigation) {
  const auto parsed = parse_url(navigation.url);
  if (parsed && passes(*parsed)) return platform::NavigationAnswer::allow;
  // A link to another https host is therefore allowed as a request; if it then arrives as the
  // main-frame document, this test fails and it is refused and opened outside. Opening it at the
  // request stage would also send the contents of frames to the browser.
  if (navigation.stage == platform::NavigationStage::request && parsed &&
      is_web_scheme(parsed->scheme)) {
    return platform::NavigationAnswer::allow;
  }
  // Also reached at the request stage by URLs outside http and https: mailto is refused and opened
  // outside, ftp is refused and dropped.
  open_parsed_outside(opener, navigation.url, parsed);
  return platform::NavigationAnswer::refuse;
}

}  // namespace

bool stays_in_window(std::string_view url) {
  const auto parsed = parse_url(url);
  return parsed && passes(*parsed);
}

void open_outside(platform::Opener& opener, const std::string& url) {
  open_parsed_outside(opener, url, parse_url(url));
}

platform::NavigationAnswer decide_navigation(platform::Opener& opener,
                                             const platform::Navigation& navigation) {
  // Called once and its answer kept, because deciding can already open the URL outside.
  const auto answer = decide(opener, navigation);
  if (!log::debug_enabled()) return answer;
  log::debug(std::string(navigation.stage == platform::NavigationStage::request
                             ? "navigation request "
                             : "main-frame document ") +
             (answer == platform::NavigationAnswer::allow ? "allowed: " : "refused: ") +
             navigation.url);
  return answer;
}

void handle_new_window(platform::Opener& opener, const std::string& url) {
  open_outside(opener, url);
}

}  // namespace pirsel::panel
