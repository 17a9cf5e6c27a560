#pragma once

// What every message box of the program shares, whether it belongs to a
// window (question_dialog.cpp) or stands alone (dialogs.cpp).

#include "platform/dialogs.hpp"

#include <gtk/gtk.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace pirsel::platform::gtk {

// Sets the box's title and names it by that title for screen readers, and
// puts the theme's icon for its type beside the text.
void dress_message_box(GtkMessageDialog* box, const std::string& title, GtkMessageType type);

// Adds one button for each text, answering with its index, and makes the one
// at `safe_button` the default. Answers that button, or null when there is
// none at that index.
GtkWidget* add_answer_buttons(GtkDialog* box, const std::vector<std::string>& buttons,
                              std::size_t safe_button);

// Calls `answered` once, with the index of the button pressed among the
// first `buttons` response ids or with none when the box was closed
// otherwise, and destroys the box. A box destroyed without an answer never
// calls it, and lets it go.
void answer_on_response(GtkDialog* box, std::size_t buttons,
                        std::function<void(DialogAnswer)> answered);

}  // namespace pirsel::platform::gtk
