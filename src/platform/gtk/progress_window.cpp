// The progress window of platform/dialogs.hpp: a small top-level window with
// a line of text, a progress bar with its detail, and one button.
#include "platform/gtk/dialogs.hpp"

#include <atk/atk.h>
#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <utility>

namespace pirsel::platform::gtk {
namespace {

constexpr int window_width = 380;
constexpr int spacing = 12;

class GtkProgressWindow final : public ProgressWindow {
 public:
  GtkProgressWindow(const ProgressDialog& dialog, std::function<void()> cancelled)
      : cancelled_(std::move(cancelled)) {
    // No transient parent: the main window stays usable, as with the
    // message boxes.
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(window_), dialog.title.c_str());
    gtk_window_set_type_hint(GTK_WINDOW(window_), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    gtk_window_set_position(GTK_WINDOW(window_), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(window_), window_width, -1);
    gtk_container_set_border_width(GTK_CONTAINER(window_), spacing);

    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, spacing);
    line_ = gtk_label_new(dialog.line.c_str());
    gtk_label_set_xalign(GTK_LABEL(line_), 0.0F);
    bar_ = gtk_progress_bar_new();
    gtk_progress_bar_set_show_text(GTK_PROGRESS_BAR(bar_), TRUE);
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), "");
    button_ = gtk_button_new_with_label(dialog.cancel_label.c_str());
    gtk_widget_set_halign(button_, GTK_ALIGN_END);
    gtk_box_pack_start(GTK_BOX(column), line_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), bar_, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), button_, FALSE, FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window_), column);

    g_signal_connect(button_, "clicked", G_CALLBACK(&GtkProgressWindow::on_clicked), this);
    g_signal_connect(window_, "delete-event", G_CALLBACK(&GtkProgressWindow::on_delete), this);
    g_signal_connect(window_, "key-press-event", G_CALLBACK(&GtkProgressWindow::on_key), this);
    name_bar(dialog.line);
    gtk_widget_show_all(window_);
    // The button has the focus, so Return or space presses it.
    gtk_widget_grab_focus(button_);
    gtk_window_present(GTK_WINDOW(window_));
  }

  ~GtkProgressWindow() override { close(); }
  GtkProgressWindow(const GtkProgressWindow&) = delete;
  GtkProgressWindow& operator=(const GtkProgressWindow&) = delete;

  void set_line(const std::string& line) override {
    if (window_ == nullptr) return;
    gtk_label_set_text(GTK_LABEL(line_), line.c_str());
    name_bar(line);
  }

  void set_progress(std::optional<double> fraction, const std::string& detail,
                    const std::string& spoken) override {
    if (window_ == nullptr) return;
    // The bar's own accessible gives its value as a bare fraction; the text
    // a screen reader should say with it goes into its description.
    if (AtkObject* bar = gtk_widget_get_accessible(bar_)) {
      atk_object_set_description(bar, spoken.c_str());
    }
    if (fraction) {
      gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(bar_), *fraction);
    } else {
      gtk_progress_bar_pulse(GTK_PROGRESS_BAR(bar_));
    }
    gtk_progress_bar_set_text(GTK_PROGRESS_BAR(bar_), detail.c_str());
  }

  void set_cancellable(bool cancellable) override {
    cancellable_ = cancellable;
    if (window_ != nullptr) gtk_widget_set_sensitive(button_, cancellable ? TRUE : FALSE);
  }

  void close() override {
    if (window_ == nullptr) return;
    GtkWidget* window = std::exchange(window_, nullptr);
    g_signal_handlers_disconnect_by_data(button_, this);
    g_signal_handlers_disconnect_by_data(window, this);
    gtk_widget_destroy(window);
  }

 private:
  static void on_clicked(GtkButton*, gpointer self) {
    static_cast<GtkProgressWindow*>(self)->cancel();
  }

  // Escape stops the operation exactly as the button does, and only while
  // the button would.
  static gboolean on_key(GtkWidget*, GdkEventKey* event, gpointer self) {
    if (event->keyval != GDK_KEY_Escape) return FALSE;
    static_cast<GtkProgressWindow*>(self)->cancel();
    return TRUE;
  }

  // The bar is named by the line above it, so that a screen reader says
  // what is progressing.
  void name_bar(const std::string& line) {
    if (AtkObject* bar = gtk_widget_get_accessible(bar_)) atk_object_set_name(bar, line.c_str());
  }

  // The window's close button counts as the button while the operation can
  // still be stopped; afterwards the window stays until the operation ends.
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self) {
    static_cast<GtkProgressWindow*>(self)->cancel();
    return TRUE;
  }

  void cancel() {
    if (cancellable_ && cancelled_) cancelled_();
  }

  std::function<void()> cancelled_;
  GtkWidget* window_ = nullptr;
  GtkWidget* line_ = nullptr;
  GtkWidget* bar_ = nullptr;
  GtkWidget* button_ = nullptr;
  bool cancellable_ = true;
};

}  // namespace

void GtkDialogs::open_progress(ProgressDialog dialog,
                               std::function<void(std::shared_ptr<ProgressWindow>)> opened,
                               std::function<void()> cancelled) {
  auto window = std::make_shared<GtkProgressWindow>(dialog, std::move(cancelled));
  if (opened) opened(std::move(window));
}

}  // namespace pirsel::platform::gtk
