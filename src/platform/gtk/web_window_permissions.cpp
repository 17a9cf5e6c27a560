// What pages ask the engine to let them use, and the notifications the
// engine shows for them.

#include "platform/gtk/web_window.hpp"
#include "platform/log.hpp"

#include <memory>
#include <string>

namespace pirsel::platform::gtk {
namespace {

PermissionKind kind_of(WebKitPermissionRequest* request) {
  if (WEBKIT_IS_GEOLOCATION_PERMISSION_REQUEST(request)) return PermissionKind::geolocation;
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) return PermissionKind::notifications;
  if (WEBKIT_IS_USER_MEDIA_PERMISSION_REQUEST(request)) {
    auto* media = WEBKIT_USER_MEDIA_PERMISSION_REQUEST(request);
    if (webkit_user_media_permission_is_for_display_device(media)) {
      return PermissionKind::display_capture;
    }
    // A request for both is a camera request: the stricter question.
    if (webkit_user_media_permission_is_for_video_device(media)) return PermissionKind::camera;
    if (webkit_user_media_permission_is_for_audio_device(media)) return PermissionKind::microphone;
    return PermissionKind::other;
  }
  if (WEBKIT_IS_POINTER_LOCK_PERMISSION_REQUEST(request)) return PermissionKind::pointer_lock;
  if (WEBKIT_IS_DEVICE_INFO_PERMISSION_REQUEST(request)) return PermissionKind::device_info;
  if (WEBKIT_IS_MEDIA_KEY_SYSTEM_PERMISSION_REQUEST(request)) {
    return PermissionKind::media_key_system;
  }
  if (WEBKIT_IS_CLIPBOARD_PERMISSION_REQUEST(request)) return PermissionKind::clipboard;
  if (WEBKIT_IS_WEBSITE_DATA_ACCESS_PERMISSION_REQUEST(request)) {
    return PermissionKind::storage_access;
  }
  if (WEBKIT_IS_INSTALL_MISSING_MEDIA_PLUGINS_PERMISSION_REQUEST(request)) {
    return PermissionKind::media_plugin_install;
  }
  return PermissionKind::other;
}

// "scheme://host", with the port only where it is not the scheme's own.
std::string origin_of(const char* uri) {
  if (uri == nullptr) return {};
  GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr);
  if (parsed == nullptr) return {};
  std::string origin;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  if (scheme != nullptr && host != nullptr && *host != '\0') {
    origin = std::string(scheme) + "://" + host;
    const int port = g_uri_get_port(parsed);
    const int scheme_port = g_strcmp0(scheme, "https") == 0  ? 443
                            : g_strcmp0(scheme, "http") == 0 ? 80
                                                             : -1;
    if (port != -1 && port != scheme_port) origin += ":" + std::to_string(port);
  }
  g_uri_unref(parsed);
  return origin;
}

// The request stays alive until answered; a window gone by then leaves it
// to the engine, which refuses it.
struct PendingPermission {
  WebKitPermissionRequest* request;
  std::shared_ptr<bool> alive;
  bool answered = false;
};

}  // namespace

gboolean WebWindow::on_permission_request(WebKitWebView*, WebKitPermissionRequest* request,
                                          gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  const PermissionRequest asked{kind_of(request), origin_of(webkit_web_view_get_uri(self.view_))};
  if (!self.settings_.on_permission_requested) {
    webkit_permission_request_deny(request);
    return TRUE;
  }
  auto pending = std::make_shared<PendingPermission>(
      PendingPermission{WEBKIT_PERMISSION_REQUEST(g_object_ref(request)), self.alive_});
  auto answer = [pending](bool granted) {
    if (pending->answered) return;
    pending->answered = true;
    if (*pending->alive) {
      if (granted) {
        webkit_permission_request_allow(pending->request);
      } else {
        webkit_permission_request_deny(pending->request);
      }
    }
    g_object_unref(pending->request);
  };
  self.settings_.on_permission_requested(self, asked, std::move(answer));
  return TRUE;
}

// The engine shows the notification itself, on the desktop's notification
// service under the program's name and desktop entry; a click on it brings
// the window to the front.
gboolean WebWindow::on_show_notification(WebKitWebView*, WebKitNotification* notification,
                                         gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  g_signal_connect_object(notification, "clicked",
                          G_CALLBACK(+[](WebKitNotification*, gpointer window) {
                            gtk_window_present(GTK_WINDOW(window));
                          }),
                          self.window_, static_cast<GConnectFlags>(0));
  return FALSE;
}

}  // namespace pirsel::platform::gtk
