#include "platform/gtk/web_window.hpp"

#include "platform/free_name.hpp"
#include "platform/log.hpp"
#include "platform/origins.hpp"
#include "platform/system.hpp"

#ifdef GDK_WINDOWING_WAYLAND
#include <gdk/gdkwayland.h>
#endif

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <system_error>

namespace pirsel::platform::gtk {
namespace {

// WebKitGTK reports at most this many UTF-16 code units of a title.
constexpr std::size_t reported_title_limit = 1000;

constexpr double zoom_step = 1.1;
constexpr double zoom_min = 0.25;
constexpr double zoom_max = 5.0;

std::size_t utf16_length(const char* text) {
  std::size_t units = 0;
  for (const char* p = text; *p != '\0'; p = g_utf8_next_char(p)) {
    units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  }
  return units;
}

std::string text_or_empty(const char* text) { return text ? std::string(text) : std::string(); }

std::string request_uri(WebKitURIRequest* request) {
  return request ? text_or_empty(webkit_uri_request_get_uri(request)) : std::string();
}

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

bool create_exclusively(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

struct WebWindow::DownloadWatch {
  WebWindow* window = nullptr;
  std::string url;
  std::optional<std::filesystem::path> path;
  bool failed = false;
  bool refused = false;
  bool reported = false;
};

struct WebWindow::TitleRead {
  WebWindow* window = nullptr;
  std::shared_ptr<bool> alive;
  std::uint64_t serial = 0;
};

WebWindow::WebWindow(WindowHost& host, WebKitWebContext* web_context, WindowSettings settings,
                     const std::string& bridge_script)
    : host_(host), settings_(std::move(settings)) {
  build_view(web_context, bridge_script);
  build_window();
  connect_signals();
  webkit_web_view_load_uri(view_, settings_.first_page.c_str());
}

WebWindow::~WebWindow() {
  *alive_ = false;
  if (window_ == nullptr) return;
  g_signal_handlers_disconnect_by_data(view_, this);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_widget_destroy(GTK_WIDGET(window_));
}

void WebWindow::build_view(WebKitWebContext* web_context, const std::string& bridge_script) {
  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // The bridge object comes first, so the window's own script can use it.
  for (const std::string* source :
       std::initializer_list<const std::string*>{&bridge_script, &settings_.init_script}) {
    if (source->empty()) continue;
    WebKitUserScript* script = webkit_user_script_new(
        source->c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
        WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  WebKitSettings* view_settings = webkit_settings_new();
  // Drawing without the GPU path was measured faster to start and leaner.
  webkit_settings_set_hardware_acceleration_policy(view_settings,
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  // Lets window.open reach the "create" signal, where the new-window
  // handler hears it, instead of being dropped silently.
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, TRUE);

  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context,
                                       "user-content-manager", content, "settings",
                                       view_settings, nullptr));
  g_object_unref(view_settings);
  g_object_unref(content);
}

void WebWindow::build_window() {
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings_.title.c_str());
  if (settings_.inner_size.width > 0 && settings_.inner_size.height > 0) {
    gtk_window_set_default_size(window_, static_cast<gint>(settings_.inner_size.width),
                                static_cast<gint>(settings_.inner_size.height));
  }
  if (settings_.min_inner_size.width > 0 || settings_.min_inner_size.height > 0) {
    GdkGeometry hints{};
    hints.min_width = static_cast<gint>(settings_.min_inner_size.width);
    hints.min_height = static_cast<gint>(settings_.min_inner_size.height);
    gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  }
  if (settings_.centered) {
    gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
    center_on_map_ = true;
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  gtk_widget_show(GTK_WIDGET(view_));
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

void WebWindow::connect_signals() {
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_load_failed_tls), this);
  g_signal_connect(view_, "notify::title", G_CALLBACK(on_title), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_process_terminated), this);
  if (settings_.zoom_shortcuts) g_signal_connect(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  // The view's own key handler sends every key to the page first and, when
  // the page did not take it, emits the event again and lets it fall
  // through. A handler run after that default handler therefore only sees
  // keys that the page left alone (a keydown with preventDefault stops it).
  g_signal_connect_after(view_, "key-press-event", G_CALLBACK(on_key_after_page), this);
  g_signal_connect(view_, "key-press-event", G_CALLBACK(on_history_key), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_window_state), this);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
}

void WebWindow::destroy() {
  if (window_ != nullptr) gtk_widget_destroy(GTK_WIDGET(window_));
}

// ---- Handlers of the web view ----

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

// A main-frame document of another host is refused only when its response
// arrives. When that host cannot be reached there is no response, so the
// failure itself is put to the navigation handler: a document it refuses is
// opened outside by it, and the view keeps its page instead of showing the
// engine's error page. Failures of a URL the window may show keep the
// engine's own error page.
bool WebWindow::refuses_failed_document(const char* uri) {
  if (uri == nullptr || !settings_.on_navigation) return false;
  return settings_.on_navigation({uri, NavigationStage::main_frame_document}) !=
         NavigationAnswer::allow;
}

gboolean WebWindow::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error,
                                   gpointer data) {
  // A load stopped by a policy answer (a refused document, a download) or
  // cancelled has been decided already; asking again would open it twice.
  if (error != nullptr &&
      (error->domain == WEBKIT_POLICY_ERROR ||
       g_error_matches(error, WEBKIT_NETWORK_ERROR, WEBKIT_NETWORK_ERROR_CANCELLED))) {
    return FALSE;
  }
  return static_cast<WebWindow*>(data)->refuses_failed_document(uri) ? TRUE : FALSE;
}

gboolean WebWindow::on_load_failed_tls(WebKitWebView*, gchar* uri, GTlsCertificate*,
                                       GTlsCertificateFlags, gpointer data) {
  // Handled here, the engine reports no plain load failure afterwards.
  return static_cast<WebWindow*>(data)->refuses_failed_document(uri) ? TRUE : FALSE;
}

// Start-up and navigation timings are read from this record.
void WebWindow::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  log::debug("page loaded: " + text_or_empty(webkit_web_view_get_uri(view)));
}

void WebWindow::on_title(GObject*, GParamSpec*, gpointer data) {
  static_cast<WebWindow*>(data)->title_changed();
}

void WebWindow::title_changed() {
  const std::uint64_t serial = ++title_serial_;
  const std::string title = text_or_empty(webkit_web_view_get_title(view_));
  const std::size_t units = utf16_length(title.c_str());
  if (log::debug_enabled()) {
    log::debug("window " + settings_.label + ": document title changed (" +
               std::to_string(units) + " UTF-16 units reported)");
  }
  if (!settings_.on_title_changed) return;
  if (units < reported_title_limit) {
    settings_.on_title_changed(*this, title);
    return;
  }
  // The engine cut the title short; the page still holds all of it.
  webkit_web_view_evaluate_javascript(view_, "document.title", -1, nullptr, nullptr, nullptr,
                                      on_whole_title, new TitleRead{this, alive_, serial});
}

void WebWindow::on_whole_title(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TitleRead> read(static_cast<TitleRead*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    log::warn(std::string("reading the whole document title failed: ") +
              (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const std::string title = text_or_empty(text);
  g_free(text);
  g_object_unref(value);
  if (!*read->alive) return;
  WebWindow& self = *read->window;
  if (read->serial != self.title_serial_) return;  // a newer title is on its way
  log::debug("window " + self.settings_.label + ": whole document title read (" +
             std::to_string(utf16_length(title.c_str())) + " UTF-16 units)");
  self.settings_.on_title_changed(self, title);
}

void WebWindow::on_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                      gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  log::warn("the page process of window " + self.settings_.label + " ended (reason " +
            std::to_string(static_cast<int>(reason)) + ")");
  if (self.settings_.on_page_process_gone) self.settings_.on_page_process_gone(self);
}

void WebWindow::change_zoom(int direction) {
  double level = webkit_web_view_get_zoom_level(view_);
  if (direction > 0) {
    level *= zoom_step;
  } else if (direction < 0) {
    level /= zoom_step;
  } else {
    level = 1.0;
  }
  // Round to avoid drifting away from 100 % after in and out steps.
  level = std::round(level * 100.0) / 100.0;
  if (std::fabs(level - 1.0) < 0.02) level = 1.0;
  webkit_web_view_set_zoom_level(view_, std::clamp(level, zoom_min, zoom_max));
}

gboolean WebWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  int direction = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      direction = 1;
      break;
    case GDK_SCROLL_DOWN:
      direction = -1;
      break;
    case GDK_SCROLL_SMOOTH: {
      gdouble dx = 0;
      gdouble dy = 0;
      gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
      direction = dy < 0 ? 1 : (dy > 0 ? -1 : 0);
      break;
    }
    default:
      break;
  }
  if (direction != 0) self.change_zoom(direction);
  return TRUE;
}

// WebKit counts an arrow key as taken by the page whenever its default
// action (scrolling) ran, so Alt+Left and Alt+Right never come back from the
// page. They are the history keys, and are taken before the page sees them.
gboolean WebWindow::on_history_key(GtkWidget*, GdkEventKey* event, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if ((event->state & gtk_accelerator_get_default_mod_mask()) != GDK_MOD1_MASK) return FALSE;
  switch (event->keyval) {
    case GDK_KEY_Left:
    case GDK_KEY_KP_Left:
      webkit_web_view_go_back(self.view_);
      return TRUE;
    case GDK_KEY_Right:
    case GDK_KEY_KP_Right:
      webkit_web_view_go_forward(self.view_);
      return TRUE;
    default:
      return FALSE;
  }
}

gboolean WebWindow::on_key_after_page(GtkWidget*, GdkEventKey* event, gpointer data) {
  return static_cast<WebWindow*>(data)->browser_key(*event) ? TRUE : FALSE;
}

// The keys a browser gives every page, for keys the page did not take.
bool WebWindow::browser_key(const GdkEventKey& event) {
  const auto modifiers = event.state & gtk_accelerator_get_default_mod_mask();
  const bool ctrl = modifiers == GDK_CONTROL_MASK;
  const bool none = modifiers == 0;
  const guint key = gdk_keyval_to_lower(event.keyval);
  if (settings_.zoom_shortcuts && (modifiers & ~GDK_SHIFT_MASK) == GDK_CONTROL_MASK) {
    switch (key) {
      case GDK_KEY_plus:
      case GDK_KEY_equal:
      case GDK_KEY_KP_Add:
        change_zoom(1);
        return true;
      case GDK_KEY_minus:
      case GDK_KEY_KP_Subtract:
        change_zoom(-1);
        return true;
      case GDK_KEY_0:
      case GDK_KEY_KP_0:
        change_zoom(0);
        return true;
      default:
        break;
    }
  }
  if (ctrl && key == GDK_KEY_p) {
    (void)print();
    return true;
  }
  if ((none && key == GDK_KEY_F5) || (ctrl && key == GDK_KEY_r)) {
    webkit_web_view_reload(view_);
    return true;
  }
  return false;
}

// ---- Downloads ----

void WebWindow::download_started(WebKitDownload* download) {
  auto* watch = new DownloadWatch{};
  watch->window = this;
  watch->url = request_uri(webkit_download_get_request(download));
  log::debug("download of " + watch->url + " started");
  g_object_set_data_full(G_OBJECT(download), "pirsel-download-watch", watch,
                         [](gpointer watched) { delete static_cast<DownloadWatch*>(watched); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), watch);
}

gboolean WebWindow::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  WebWindow& self = *watch.window;
  const auto refuse = [&](const std::string& why) {
    if (!why.empty()) log::warn("download of " + watch.url + " not saved: " + why);
    watch.refused = true;
    webkit_download_cancel(download);
    return TRUE;
  };
  auto folder = user_downloads_dir();
  if (!folder) return refuse(folder.error().text);
  const auto taken = [](const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
  };
  DownloadRequest request{watch.url, next_free_name(folder.value(), text_or_empty(suggested), taken)};
  if (self.settings_.on_download_requested && !self.settings_.on_download_requested(self, request)) {
    return refuse("");
  }
  // Claim the name before the engine writes: creating the file exclusively
  // means an existing file is never the one written to, even when another
  // program made it a moment ago. The engine then fills the empty file it
  // was given.
  std::filesystem::path destination = request.destination;
  while (!create_exclusively(destination)) {
    if (errno != EEXIST) {
      return refuse("cannot create " + destination.string() + ": " +
                    std::generic_category().message(errno));
    }
    destination =
        next_free_name(destination.parent_path(), destination.filename().string(), taken);
  }
  watch.path = destination;
  gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void WebWindow::on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  watch.failed = true;
  if (!watch.refused) {
    log::warn("download of " + watch.url + " failed: " + (error ? error->message : "unknown error"));
  }
}

// The engine reports "finished" after "failed" too: the end is told here,
// once, with the outcome.
void WebWindow::on_download_finished(WebKitDownload*, gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  if (watch.reported || watch.refused) return;
  watch.reported = true;
  WebWindow& self = *watch.window;
  if (self.closed_ || !self.settings_.on_download_finished) return;
  log::debug("download of " + watch.url + (watch.failed ? " failed" : " finished"));
  const DownloadEnd end{watch.url, watch.path, !watch.failed};
  (void)self.settings_.on_download_finished(self, end);
}

// ---- Web view operations ----

Result<std::string> WebWindow::url() const {
  if (view_ == nullptr) return make_error("the web view is gone");
  const char* uri = webkit_web_view_get_uri(view_);
  if (uri == nullptr) return make_error("the web view has no URL yet");
  return std::string(uri);
}

Status WebWindow::navigate(const std::string& url) {
  if (view_ == nullptr) return make_error("the web view is gone");
  webkit_web_view_load_uri(view_, url.c_str());
  return {};
}

Status WebWindow::evaluate(const std::string& script) {
  if (view_ == nullptr) return make_error("the web view is gone");
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
  return {};
}

Status WebWindow::print() {
  if (view_ == nullptr) return make_error("the web view is gone");
  // The engine's print dialog runs its own modal loop until the user
  // answers. Opening it from an idle callback lets the caller (a handler,
  // a task's UI step) finish first; events keep flowing while it is open.
  struct Job {
    WebWindow* window;
    std::shared_ptr<bool> alive;
  };
  g_idle_add_full(
      G_PRIORITY_DEFAULT_IDLE,
      [](gpointer data) -> gboolean {
        std::unique_ptr<Job> job(static_cast<Job*>(data));
        if (!*job->alive || job->window->view_ == nullptr) return G_SOURCE_REMOVE;
        WebKitPrintOperation* operation = webkit_print_operation_new(job->window->view_);
        webkit_print_operation_run_dialog(operation, job->window->window_);
        g_object_unref(operation);
        return G_SOURCE_REMOVE;
      },
      new Job{this, alive_}, nullptr);
  return {};
}

// ---- Window state and geometry ----

Result<bool> WebWindow::is_fullscreen() const {
  if (window_ == nullptr) return make_error("the window is gone");
  return fullscreen_;
}

Status WebWindow::set_fullscreen(bool on) {
  if (window_ == nullptr) return make_error("the window is gone");
  fullscreen_ = on;
  if (on) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
  return {};
}

std::vector<Monitor> WebWindow::monitors() const {
  std::vector<Monitor> found;
  GdkDisplay* display =
      window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (display == nullptr) return found;
  const int count = gdk_display_get_n_monitors(display);
  for (int i = 0; i < count; ++i) {
    GdkMonitor* monitor = gdk_display_get_monitor(display, i);
    GdkRectangle area{};
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    Monitor entry;
    entry.bounds = {{area.x * scale, area.y * scale},
                    {static_cast<std::uint32_t>(area.width * scale),
                     static_cast<std::uint32_t>(area.height * scale)}};
    entry.scale_factor = scale;
    found.push_back(entry);
  }
  return found;
}

double WebWindow::scale_factor() const {
  return window_ ? gtk_widget_get_scale_factor(GTK_WIDGET(window_)) : 1.0;
}

Size WebWindow::inner_size() const {
  if (window_ == nullptr) return {};
  gint width = 0;
  gint height = 0;
  gtk_window_get_size(window_, &width, &height);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  return {static_cast<std::uint32_t>(std::max(width, 0) * scale),
          static_cast<std::uint32_t>(std::max(height, 0) * scale)};
}

Position WebWindow::outer_position() const {
  if (window_ == nullptr) return {};
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  if (surface != nullptr && gtk_widget_get_mapped(GTK_WIDGET(window_))) {
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    return {frame.x * scale, frame.y * scale};
  }
  gint x = 0;
  gint y = 0;
  gtk_window_get_position(window_, &x, &y);
  return {x * scale, y * scale};
}

bool WebWindow::is_maximized() const {
  return window_ != nullptr && gtk_window_is_maximized(window_);
}

bool WebWindow::is_minimized() const {
  if (window_ == nullptr) return false;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window_));
  return surface != nullptr && (gdk_window_get_state(surface) & GDK_WINDOW_STATE_ICONIFIED) != 0;
}

bool WebWindow::is_visible() const {
  return window_ != nullptr && gtk_widget_get_visible(GTK_WIDGET(window_));
}

bool WebWindow::is_decorated() const {
  return window_ != nullptr && gtk_window_get_decorated(window_);
}

bool WebWindow::can_place_itself() const {
#ifdef GDK_WINDOWING_WAYLAND
  GdkDisplay* display =
      window_ ? gtk_widget_get_display(GTK_WIDGET(window_)) : gdk_display_get_default();
  if (display != nullptr && GDK_IS_WAYLAND_DISPLAY(display)) return false;
#endif
  return true;
}

Status WebWindow::set_decorated(bool decorated) {
  if (window_ == nullptr) return make_error("the window is gone");
  gtk_window_set_decorated(window_, decorated ? TRUE : FALSE);
  return {};
}

Status WebWindow::set_outer_position(Position position) {
  if (window_ == nullptr) return make_error("the window is gone");
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(window_));
  // An explicit place overrides the centring asked for at creation.
  gtk_window_set_position(window_, GTK_WIN_POS_NONE);
  center_on_map_ = false;
  gtk_window_move(window_, position.x / scale, position.y / scale);
  return {};
}

Status WebWindow::set_inner_size(Size size) {
  if (window_ == nullptr) return make_error("the window is gone");
  if (size.width == 0 || size.height == 0) return make_error("a window cannot be empty");
  const auto scale = static_cast<std::uint32_t>(gtk_widget_get_scale_factor(GTK_WIDGET(window_)));
  gtk_window_resize(window_, static_cast<gint>(size.width / scale),
                    static_cast<gint>(size.height / scale));
  return {};
}

Status WebWindow::maximize() {
  if (window_ == nullptr) return make_error("the window is gone");
  gtk_window_maximize(window_);
  return {};
}

Status WebWindow::show_and_focus() {
  if (window_ == nullptr) return make_error("the window is gone");
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
  return {};
}

void WebWindow::close() {
  if (window_ != nullptr) gtk_window_close(window_);
}

void WebWindow::report_geometry() {
  const Size size = inner_size();
  const Position position = outer_position();
  const bool first = !geometry_known_;
  geometry_known_ = true;
  if (first || size != last_size_) {
    last_size_ = size;
    host_.window_event(*this, {WindowEventKind::resized, size, position});
  }
  if (first || position != last_position_) {
    last_position_ = position;
    host_.window_event(*this, {WindowEventKind::moved, size, position});
  }
}

gboolean WebWindow::on_configure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  static_cast<WebWindow*>(data)->report_geometry();
  return FALSE;
}

gboolean WebWindow::on_window_state(GtkWidget*, GdkEventWindowState* event, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if ((event->changed_mask & GDK_WINDOW_STATE_FULLSCREEN) != 0) {
    // The window manager may leave or enter full screen by itself.
    self.fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  }
  return FALSE;
}

// GTK centres the client area alone; once the window manager has framed the
// window, the whole frame is centred on its monitor, as users expect.
gboolean WebWindow::on_map(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  log::debug("window " + self.settings_.label + " mapped");
  if (!self.center_on_map_) return FALSE;
  self.center_on_map_ = false;
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(self.window_));
  if (surface == nullptr || self.fullscreen_ || gtk_window_is_maximized(self.window_) ||
      !self.can_place_itself()) {
    return FALSE;
  }
  GdkMonitor* monitor =
      gdk_display_get_monitor_at_window(gtk_widget_get_display(GTK_WIDGET(self.window_)), surface);
  if (monitor == nullptr) return FALSE;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  GdkRectangle frame{};
  gdk_window_get_frame_extents(surface, &frame);
  const int x = area.x + (area.width - frame.width) / 2;
  const int y = area.y + (area.height - frame.height) / 2;
  if (x != frame.x || y != frame.y) gtk_window_move(self.window_, std::max(x, area.x), std::max(y, area.y));
  return FALSE;
}

gboolean WebWindow::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  self.host_.window_event(self, {WindowEventKind::close_requested, {}, {}});
  return FALSE;  // let it close
}

void WebWindow::on_destroy(GtkWidget*, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  self.closed_ = true;
  self.window_ = nullptr;
  self.view_ = nullptr;
  self.host_.window_destroyed(self);
}

}  // namespace pirsel::platform::gtk
