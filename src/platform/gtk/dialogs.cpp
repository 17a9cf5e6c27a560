#include "platform/gtk/dialogs.hpp"

#include <atk/atk.h>
#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace pirsel::platform::gtk {
namespace {

struct Pending {
  std::size_t buttons = 0;
  std::function<void(DialogAnswer)> answered;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
  // Answer once, however the box went away.
  g_signal_handlers_disconnect_by_data(dialog, data);
  DialogAnswer answer;
  if (response >= 0 && static_cast<std::size_t>(response) < pending->buttons) {
    answer = static_cast<std::size_t>(response);
  }
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (pending->answered) pending->answered(answer);
}

// GTK 3 message boxes no longer draw an icon for their type; the box gets
// the theme's information or warning icon beside its text.
void add_level_icon(GtkMessageDialog* box, DialogLevel level) {
  GtkWidget* text_area = gtk_message_dialog_get_message_area(box);
  GtkWidget* row = text_area ? gtk_widget_get_parent(text_area) : nullptr;
  if (row == nullptr || !GTK_IS_BOX(row)) return;
  GtkWidget* icon = gtk_image_new_from_icon_name(
      level == DialogLevel::warning ? "dialog-warning" : "dialog-information", GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  // The icon only repeats the level, and GTK would name it in English.
  atk_object_set_name(gtk_widget_get_accessible(icon), "");
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), icon, 0);
}

}  // namespace

void GtkDialogs::show(MessageDialog dialog, std::function<void(DialogAnswer)> answered) {
  const GtkMessageType type =
      dialog.level == DialogLevel::warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // No parent: the main window stays usable while the box is open.
  GtkWidget* box = gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), type,
                                          GTK_BUTTONS_NONE, "%s", dialog.text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), dialog.title.c_str());
  // GTK names a message box after its type ("Information"); a screen reader
  // should say its title instead.
  atk_object_set_name(gtk_widget_get_accessible(box), dialog.title.c_str());
  add_level_icon(GTK_MESSAGE_DIALOG(box), dialog.level);
  gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER);
  for (std::size_t index = 0; index < dialog.buttons.size(); ++index) {
    gtk_dialog_add_button(GTK_DIALOG(box), dialog.buttons[index].c_str(),
                          static_cast<gint>(index));
  }
  GtkWidget* safe = nullptr;
  if (dialog.safe_button < dialog.buttons.size()) {
    const auto response = static_cast<gint>(dialog.safe_button);
    gtk_dialog_set_default_response(GTK_DIALOG(box), response);
    safe = gtk_dialog_get_widget_for_response(GTK_DIALOG(box), response);
  }
  auto* pending = new Pending{dialog.buttons.size(), std::move(answered)};
  // A closed box answers GTK_RESPONSE_DELETE_EVENT, a negative id.
  g_signal_connect(box, "response", G_CALLBACK(on_response), pending);
  gtk_widget_show_all(box);
  // The message's label would otherwise take the first focus.
  if (safe != nullptr) gtk_widget_grab_focus(safe);
  gtk_window_present(GTK_WINDOW(box));
}

}  // namespace pirsel::platform::gtk
