// Building the window and its view, and the operations the product calls on
// the view.

#include "platform/gtk/web_window.hpp"

#include <memory>

namespace pirsel::platform::gtk {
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
  // The engine's own rendering policy stays: turning the GPU path off would
  // take WebGL (maps, some charts) and GPU compositing from real desktops.
  // Lets window.open reach the "create" signal, where the new-window
  // handler hears it, instead of being dropped silently.
  webkit_settings_set_javascript_can_open_windows_automatically(view_settings, TRUE);
  // No inspector, in any build: it would let anyone at the keyboard read and
  // change what the panel's pages hold, and run script in them.
  webkit_settings_set_enable_developer_extras(view_settings, FALSE);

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
  g_signal_connect(view_, "permission-request", G_CALLBACK(on_permission_request), this);
  g_signal_connect(view_, "show-notification", G_CALLBACK(on_show_notification), this);
  g_signal_connect(view_, "context-menu", G_CALLBACK(on_context_menu), this);
  if (settings_.zoom_shortcuts) {
    g_signal_connect_after(view_, "scroll-event", G_CALLBACK(on_scroll), this);
  }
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

}  // namespace pirsel::platform::gtk
