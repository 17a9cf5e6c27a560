// Zoom, history and browser keys, and Ctrl + wheel.

#include "platform/gtk/web_window.hpp"

#include <algorithm>
#include <cmath>

namespace pirsel::platform::gtk {
namespace {

constexpr double zoom_step = 1.1;
constexpr double zoom_min = 0.25;
constexpr double zoom_max = 5.0;

}  // namespace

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

// Connected after the view's own handler, which sends every wheel event to
// the page first and lets through only those the page did not take: a map
// or a chart that zooms itself on Ctrl + wheel keeps the gesture.
gboolean WebWindow::on_scroll(GtkWidget*, GdkEventScroll* event, gpointer data) {
  auto& self = *static_cast<WebWindow*>(data);
  if ((event->state & GDK_CONTROL_MASK) == 0) return FALSE;
  int notches = 0;
  switch (event->direction) {
    case GDK_SCROLL_UP:
      notches = 1;
      break;
    case GDK_SCROLL_DOWN:
      notches = -1;
      break;
    case GDK_SCROLL_SMOOTH: {
      gdouble dx = 0;
      gdouble dy = 0;
      gdk_event_get_scroll_deltas(reinterpret_cast<GdkEvent*>(event), &dx, &dy);
      // A touchpad's small deltas add up to whole notches, so a swipe
      // zooms by what it adds up to rather than a step per event.
      notches = -self.wheel_notches_.add(dy);
      break;
    }
    default:
      break;
  }
  for (; notches > 0; --notches) self.change_zoom(1);
  for (; notches < 0; ++notches) self.change_zoom(-1);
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

}  // namespace pirsel::platform::gtk
