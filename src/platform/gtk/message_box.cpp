#include "platform/gtk/message_box.hpp"

#include <atk/atk.h>

#include <utility>

namespace pirsel::platform::gtk {
namespace {

struct Pending {
  std::size_t buttons = 0;
  std::function<void(DialogAnswer)> answered;
};

void on_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  DialogAnswer answer;
  if (response >= 0 && static_cast<std::size_t>(response) < pending->buttons) {
    answer = static_cast<std::size_t>(response);
  }
  auto answered = std::move(pending->answered);
  // Answer once, however the box went away; disconnecting frees `pending`.
  g_signal_handlers_disconnect_by_data(dialog, data);
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (answered) answered(answer);
}

void free_pending(gpointer data, GClosure*) { delete static_cast<Pending*>(data); }

const char* icon_name(GtkMessageType type) {
  switch (type) {
    case GTK_MESSAGE_WARNING: return "dialog-warning";
    case GTK_MESSAGE_QUESTION: return "dialog-question";
    default: return "dialog-information";
  }
}

// GTK 3 message boxes no longer draw an icon for their type; the box gets
// the theme's icon beside its text.
void add_type_icon(GtkMessageDialog* box, GtkMessageType type) {
  GtkWidget* text_area = gtk_message_dialog_get_message_area(box);
  GtkWidget* row = text_area ? gtk_widget_get_parent(text_area) : nullptr;
  if (row == nullptr || !GTK_IS_BOX(row)) return;
  GtkWidget* icon = gtk_image_new_from_icon_name(icon_name(type), GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(icon, GTK_ALIGN_START);
  // The icon only repeats the type, and GTK would name it in English.
  atk_object_set_name(gtk_widget_get_accessible(icon), "");
  gtk_box_pack_start(GTK_BOX(row), icon, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), icon, 0);
}

}  // namespace

void dress_message_box(GtkMessageDialog* box, const std::string& title, GtkMessageType type) {
  gtk_window_set_title(GTK_WINDOW(box), title.c_str());
  // GTK names a message box after its type ("Information"); a screen reader
  // should say its title instead.
  atk_object_set_name(gtk_widget_get_accessible(GTK_WIDGET(box)), title.c_str());
  add_type_icon(box, type);
}

GtkWidget* add_answer_buttons(GtkDialog* box, const std::vector<std::string>& buttons,
                              std::size_t safe_button) {
  for (std::size_t index = 0; index < buttons.size(); ++index) {
    gtk_dialog_add_button(box, buttons[index].c_str(), static_cast<gint>(index));
  }
  if (safe_button >= buttons.size()) return nullptr;
  const auto response = static_cast<gint>(safe_button);
  gtk_dialog_set_default_response(box, response);
  return gtk_dialog_get_widget_for_response(box, response);
}

void answer_on_response(GtkDialog* box, std::size_t buttons,
                        std::function<void(DialogAnswer)> answered) {
  auto* pending = new Pending{buttons, std::move(answered)};
  // A closed box answers GTK_RESPONSE_DELETE_EVENT, a negative id. A box
  // destroyed unanswered (with its window, as the program ends) answers
  // nothing, and its handler's end frees what it held.
  g_signal_connect_data(box, "response", G_CALLBACK(on_response), pending, free_pending,
                        static_cast<GConnectFlags>(0));
}

}  // namespace pirsel::platform::gtk
