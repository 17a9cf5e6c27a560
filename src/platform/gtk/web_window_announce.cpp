// Announcements for screen readers, made on the window's accessible object.
#include "platform/gtk/web_window.hpp"

#include <atk/atk.h>

namespace pirsel::platform::gtk {

// The engine sends no event when a live region of the page changes, so a
// screen reader would not speak it. ATK's "announcement" signal (ATK 2.46)
// reaches the reader through the accessibility bridge as an event of the
// window, which Orca speaks.
void WebWindow::announce(const std::string& text) {
  if (window_ == nullptr || text.empty()) return;
  AtkObject* accessible = gtk_widget_get_accessible(GTK_WIDGET(window_));
  if (accessible == nullptr) return;
  if (g_signal_lookup("announcement", G_OBJECT_TYPE(accessible)) == 0) return;
  g_signal_emit_by_name(accessible, "announcement", text.c_str());
}

}  // namespace pirsel::platform::gtk
