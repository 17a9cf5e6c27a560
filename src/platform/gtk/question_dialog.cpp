// Questions that belong to a window: a message box modal to it, whose
// default button is the safe answer.

#include "platform/gtk/message_box.hpp"
#include "platform/gtk/web_window.hpp"

#include <utility>

namespace pirsel::platform::gtk {
namespace {

// Escape closes a dialog with its "close" keybinding, which answers like the
// window's close button. Here it picks the safe button instead, so that the
// key gives the same answer as Enter on the default button.
gboolean on_question_key(GtkWidget* dialog, GdkEventKey* event, gpointer safe_button) {
  if (event->keyval != GDK_KEY_Escape) return FALSE;
  gtk_dialog_response(GTK_DIALOG(dialog), static_cast<gint>(GPOINTER_TO_SIZE(safe_button)));
  return TRUE;
}

}  // namespace

void WebWindow::ask(MessageDialog dialog, std::function<void(DialogAnswer)> answered) {
  const std::size_t safe_button = dialog.safe_button;
  if (window_ == nullptr || dialog.buttons.empty() || safe_button >= dialog.buttons.size()) {
    answered(std::nullopt);
    return;
  }
  const GtkMessageType type =
      dialog.level == DialogLevel::warning ? GTK_MESSAGE_WARNING : GTK_MESSAGE_QUESTION;
  GtkWidget* box = gtk_message_dialog_new(
      window_, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      type, GTK_BUTTONS_NONE, "%s", dialog.text.c_str());
  dress_message_box(GTK_MESSAGE_DIALOG(box), dialog.title, type);
  if (GtkWidget* safe = add_answer_buttons(GTK_DIALOG(box), dialog.buttons, safe_button)) {
    gtk_widget_grab_focus(safe);
  }
  g_signal_connect(box, "key-press-event", G_CALLBACK(on_question_key),
                   GSIZE_TO_POINTER(safe_button));
  answer_on_response(GTK_DIALOG(box), dialog.buttons.size(), std::move(answered));
  gtk_widget_show_all(box);
  gtk_window_present(GTK_WINDOW(box));
}

}  // namespace pirsel::platform::gtk
