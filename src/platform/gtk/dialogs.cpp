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
  GtkWidget* safe = add_answer_buttons(GTK_DIALOG(box), dialog.buttons, dialog.safe_button);
  answer_on_response(GTK_DIALOG(box), dialog.buttons.size(), std::move(answered));
  gtk_widget_show_all(box);
  // The message's label would otherwise take the first focus.
  if (safe != nullptr) gtk_widget_grab_focus(safe);
  gtk_window_present(GTK_WINDOW(box));
}

}  // namespace pirsel::platform::gtk
