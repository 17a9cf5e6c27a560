#include "platform/gtk/identity.hpp"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <string>

namespace pirsel::platform::gtk {
namespace {

// The application identifier: the name of the desktop entry and that
// entry's StartupWMClass, so docks and task switchers group the program's
// windows with its launcher.
const char* program_name(const Context& context) {
  return context.identifier.empty() ? "pirsel" : context.identifier.c_str();
}

GdkPixbuf* icon_pixbuf(const Icon& icon) {
  const std::size_t expected = std::size_t{icon.width} * icon.height * 4;
  if (icon.width == 0 || icon.height == 0 || icon.rgba.size() != expected) return nullptr;
  GdkPixbuf* borrowed = gdk_pixbuf_new_from_data(
      icon.rgba.data(), GDK_COLORSPACE_RGB, TRUE, 8, static_cast<int>(icon.width),
      static_cast<int>(icon.height), static_cast<int>(icon.width * 4), nullptr, nullptr);
  // A copy of its own, so the image does not depend on where the bytes live.
  GdkPixbuf* owned = gdk_pixbuf_copy(borrowed);
  g_object_unref(borrowed);
  return owned;
}

}  // namespace

void set_program_name(const Context& context) {
  g_set_prgname(program_name(context));
  g_set_application_name(context.product_name.empty() ? "Pirsel" : context.product_name.c_str());
}

void set_program_class(const Context& context) { gdk_set_program_class(program_name(context)); }

void set_accessible_name() {
  AtkObject* application = atk_get_root();
  if (application == nullptr) return;
  // GTK's application object answers its name from the program name and
  // ignores a name set on it; its class has this one object, so the answer
  // is changed there.
  ATK_OBJECT_GET_CLASS(application)->get_name = [](AtkObject*) -> const gchar* {
    return g_get_application_name();
  };
}

// The installed program shows the icon theme's application icon, the one its
// desktop entry names, in the sizes the theme has. From a build tree the
// theme has none, and the embedded icon stands in.
void set_default_window_icon(const Context& context) {
  const std::string& name = context.identifier;
  if (!name.empty() && gtk_icon_theme_has_icon(gtk_icon_theme_get_default(), name.c_str())) {
    gtk_window_set_default_icon_name(name.c_str());
    return;
  }
  if (GdkPixbuf* icon = icon_pixbuf(context.default_icon)) {
    gtk_window_set_default_icon(icon);
    g_object_unref(icon);
  }
}

}  // namespace pirsel::platform::gtk
