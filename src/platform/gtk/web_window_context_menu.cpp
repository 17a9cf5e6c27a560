// The engine's own context menu, shown as the engine builds it.

#include "platform/gtk/web_window.hpp"
#include "platform/log.hpp"

#include <string>

namespace pirsel::platform::gtk {

// The menu is left as it is; its entries go to the debug record, so that
// what the user is offered (never the inspector) can be read from outside.
gboolean WebWindow::on_context_menu(WebKitWebView*, WebKitContextMenu* menu,
                                    WebKitHitTestResult*, gpointer) {
  if (!log::debug_enabled()) return FALSE;
  std::string entries;
  for (GList* item = webkit_context_menu_get_items(menu); item != nullptr; item = item->next) {
    auto* entry = WEBKIT_CONTEXT_MENU_ITEM(item->data);
    if (webkit_context_menu_item_is_separator(entry)) continue;
    GtkAction* action = nullptr;
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    action = webkit_context_menu_item_get_action(entry);
    const char* label = action != nullptr ? gtk_action_get_label(action) : nullptr;
    G_GNUC_END_IGNORE_DEPRECATIONS
    if (!entries.empty()) entries += " | ";
    entries += label != nullptr ? label : "?";
  }
  log::debug("context menu: " + entries);
  return FALSE;
}

}  // namespace pirsel::platform::gtk
