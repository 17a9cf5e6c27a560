// The document title, read whole even where the engine reports it cut.

#include "platform/gtk/engine_text.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/log.hpp"

#include <memory>

namespace pirsel::platform::gtk {
namespace {

// WebKitGTK reports at most this many UTF-16 code units of a title.
constexpr std::size_t reported_title_limit = 1000;

std::size_t utf16_length(const char* text) {
  std::size_t units = 0;
  for (const char* p = text; *p != '\0'; p = g_utf8_next_char(p)) {
    units += g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
  }
  return units;
}

// Whether the page's whole title is still the one the engine reported cut
// short. By the time the read arrives the page may have written another
// title, whose own report is on its way and must be the only one acted on.
// The cut may split a surrogate pair, so the reported last character is not
// compared.
bool continues_reported_title(const std::string& whole, const std::string& reported) {
  const char* begin = reported.c_str();
  const char* last = g_utf8_find_prev_char(begin, begin + reported.size());
  const std::size_t kept = last ? static_cast<std::size_t>(last - begin) : 0;
  return whole.compare(0, kept, reported, 0, kept) == 0;
}

}  // namespace

struct WebWindow::TitleRead {
  WebWindow* window = nullptr;
  std::shared_ptr<bool> alive;
  std::uint64_t serial = 0;
  std::string reported;
};

void WebWindow::on_title(GObject*, GParamSpec*, gpointer data) {
  static_cast<WebWindow*>(data)->title_changed();
}

void WebWindow::title_changed() {
  const std::uint64_t serial = ++title_serial_;
  const std::string title = text_or_empty(webkit_web_view_get_title(view_));
  const std::size_t units = utf16_length(title.c_str());
  if (log::debug_enabled()) {
    log::debug("window " + settings_.label + ": document title changed (" +
               std::to_string(units) + " UTF-16 units reported)");
  }
  if (!settings_.on_title_changed) return;
  if (units < reported_title_limit) {
    settings_.on_title_changed(*this, title);
    return;
  }
  // The engine cut the title short; the page still holds all of it.
  webkit_web_view_evaluate_javascript(view_, "document.title", -1, nullptr, nullptr, nullptr,
                                      on_whole_title, new TitleRead{this, alive_, serial, title});
}

void WebWindow::on_whole_title(GObject* source, GAsyncResult* result, gpointer data) {
  std::unique_ptr<TitleRead> read(static_cast<TitleRead*>(data));
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
  if (value == nullptr) {
    log::warn(std::string("reading the whole document title failed: ") +
              (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    return;
  }
  gchar* text = jsc_value_to_string(value);
  const std::string title = text_or_empty(text);
  g_free(text);
  g_object_unref(value);
  if (!*read->alive) return;
  WebWindow& self = *read->window;
  if (read->serial != self.title_serial_) return;  // a newer title is on its way
  if (!continues_reported_title(title, read->reported)) {
    log::debug("window " + self.settings_.label +
               ": document title changed again before it was read whole");
    return;
  }
  log::debug("window " + self.settings_.label + ": whole document title read (" +
             std::to_string(utf16_length(title.c_str())) + " UTF-16 units)");
  self.settings_.on_title_changed(self, title);
}

}  // namespace pirsel::platform::gtk
