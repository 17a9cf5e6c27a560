#include "platform/gtk/dialogs.hpp"

#include "platform/gtk/message_box.hpp"

#include <gtk/gtk.h>

#include <utility>

namespace pirsel::platform::gtk {

void GtkDialogs::show(MessageDialog dialog, std::function<void(DialogAnswer)> answered) {
  const GtkMessageType type =
      dialog.level == DialogLevel::warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_INFO;
  // No parent: the main window stays usable while the box is open.
  GtkWidget* box = gtk_message_dialog_new(nullptr, static_cast<GtkDialogFlags>(0), type,
                                          GTK_BUTTONS_NONE, "%s", dialog.text.c_str());
  dress_message_box(GTK_MESSAGE_DIALOG(box), dialog.title, type);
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
  answer_on_response(GTK_DIALOG(box), dialog.buttons.size(), std::move(answered));
  gtk_widget_show_all(box);
  // The message's label would otherwise take the first focus.
  if (safe != nullptr) gtk_widget_grab_focus(safe);
  gtk_window_present(GTK_WINDOW(box));
}

}  // namespace pirsel::platform::gtk
