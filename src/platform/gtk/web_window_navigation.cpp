// How the window's view answers navigations, new windows, failed loads and
// the end of its page process.

#include "platform/gtk/engine_text.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/log.hpp"
#include "platform/origins.hpp"

#include <string_view>

namespace pirsel::platform::gtk {
namespace {

bool has_asset_scheme(const std::string& uri) {
  return uri.size() > asset_scheme.size() && uri.starts_with(asset_scheme) &&
         uri[asset_scheme.size()] == ':';
}

// A response the server marks as a file to save, whatever its type.
bool is_attachment(WebKitURIResponse* response) {
  SoupMessageHeaders* headers = response ? webkit_uri_response_get_http_headers(response) : nullptr;
  if (headers == nullptr) return false;
  const char* disposition = soup_message_headers_get_one(headers, "Content-Disposition");
  if (disposition == nullptr) return false;
  std::string_view value(disposition);
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  constexpr std::string_view attachment = "attachment";
  return value.size() >= attachment.size() &&
         g_ascii_strncasecmp(value.data(), attachment.data(), attachment.size()) == 0 &&
         (value.size() == attachment.size() || value[attachment.size()] == ';' ||
          value[attachment.size()] == ' ');
}

// What ended a main-frame load, in the layer's own words: policy answers
// (a refused document, a download) and cancelled loads apart, a certificate
// problem apart, and every other failure (refused, reset, not resolved, timed
// out, offline) as the network's.
LoadFailureKind failure_kind(const GError* error) {
  if (error == nullptr) return LoadFailureKind::network;
  if (error->domain == WEBKIT_POLICY_ERROR) return LoadFailureKind::policy;
  if (g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED)) {
    return LoadFailureKind::cancelled;
  }
  if (error->domain == G_TLS_ERROR) return LoadFailureKind::tls;
  return LoadFailureKind::network;
}

}  // namespace

gboolean WebWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = request_uri(webkit_navigation_action_get_request(action));
      const bool allowed =
          !self.settings_.on_navigation ||
          self.settings_.on_navigation({uri, NavigationStage::request}) == NavigationAnswer::allow;
      if (allowed) {
        webkit_policy_decision_use(decision);
      } else {
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION: {
      WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
          WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const std::string uri = request_uri(webkit_navigation_action_get_request(action));
      if (self.settings_.on_new_window) self.settings_.on_new_window(uri);
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE: {
      auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
      const std::string uri = request_uri(webkit_response_policy_decision_get_request(response));
      if (webkit_response_policy_decision_is_main_frame_main_resource(response)) {
        if (self.settings_.on_navigation &&
            self.settings_.on_navigation({uri, NavigationStage::main_frame_document}) !=
                NavigationAnswer::allow) {
          webkit_policy_decision_ignore(decision);
          return TRUE;
        }
      } else if (has_asset_scheme(uri)) {
        // The program's own pages are never shown inside a frame.
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      if (!webkit_response_policy_decision_is_mime_type_supported(response) ||
          is_attachment(webkit_response_policy_decision_get_response(response))) {
        webkit_policy_decision_download(decision);
        return TRUE;
      }
      return FALSE;
    }
    default:
      return FALSE;
  }
}

GtkWidget* WebWindow::on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  const std::string uri = request_uri(webkit_navigation_action_get_request(action));
  if (self.settings_.on_new_window) self.settings_.on_new_window(uri);
  return nullptr;  // no new window is ever opened
}

// The handler decides what the window shows instead of the engine's error
// page: a document of another host is refused only when its response
// arrives, and when that host cannot be reached there is no response, so the
// failure is the handler's to settle as well.
bool WebWindow::failure_handled(const char* uri, LoadFailureKind kind) {
  if (uri == nullptr || !settings_.on_load_failed) return false;
  return settings_.on_load_failed(*this, {uri, kind});
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer data) {
  return static_cast<WebWindow*>(data)->failure_handled(uri, failure_kind(error)) ? TRUE : FALSE;
}

gboolean WebWindow::on_load_failed_tls(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                       GTlsCertificateFlags, gpointer data) {
  // Handled here, the engine reports no plain load failure afterwards. The
  // certificate is never let through: nothing here allows it for the host.
  return static_cast<WebWindow*>(data)->failure_handled(uri, LoadFailureKind::tls) ? TRUE
                                                                                    : FALSE;
}

// Start-up and navigation timings are read from this record.
void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event == WEBKIT_LOAD_COMMITTED) {
    ++static_cast<WebWindow*>(data)->pages_shown_;
    log::debug("page committed: " + text_or_empty(webkit_web_view_get_uri(view)));
  } else if (event == WEBKIT_LOAD_FINISHED) {
    log::debug("page loaded: " + text_or_empty(webkit_web_view_get_uri(view)));
  }
}

void WebWindow::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                      gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  log::warn("the page process of window " + self.settings_.label + " ended (reason " +
            std::to_string(static_cast<int>(reason)) + ")");
  if (self.settings_.on_page_process_gone) self.settings_.on_page_process_gone(self);
}

}  // namespace pirsel::platform::gtk
