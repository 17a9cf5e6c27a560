#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pirsel::platform {

enum class DialogLevel { information, warning };

struct MessageDialog {
  std::string title;
  std::string text;
  DialogLevel level = DialogLevel::information;
  std::vector<std::string> buttons;  // one or two labels, in order
  // The button that has the focus when the box opens, so that Return or
  // space choose it: the choice that changes nothing. Closing the box
  // (Escape, the close button) answers none, which callers take as the same.
  std::size_t safe_button = 0;
};

// The index of the button pressed, or none when the box was closed otherwise.
using DialogAnswer = std::optional<std::size_t>;

// A small window that shows how a long operation goes, with one button
// that stops it.
struct ProgressDialog {
  std::string title;
  std::string line;
  std::string cancel_label;
};

// An open progress window. Every call is made on the UI thread; calls after
// close() do nothing.
class ProgressWindow {
 public:
  virtual ~ProgressWindow() = default;
  virtual void set_line(const std::string& line) = 0;
  // A fraction from 0 to 1, or none for a bar that pulses; `detail` is
  // shown with the bar; `spoken` is how a screen reader reads the bar's
  // value (empty while it pulses).
  virtual void set_progress(std::optional<double> fraction, const std::string& detail,
                            const std::string& spoken) = 0;
  // Whether the button (and closing the window) still stops the operation.
  virtual void set_cancellable(bool cancellable) = 0;
  virtual void close() = 0;
};

// Native message boxes with no owner window: the main window stays usable.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Called on the UI thread; `answered` is called there once.
  virtual void show(MessageDialog dialog, std::function<void(DialogAnswer)> answered) = 0;
  // Opens a progress window with no owner. Called on the UI thread;
  // `opened` is called there once, with the window as soon as it exists,
  // or with none when no window could be shown;
  // `cancelled` is called there each time the user presses the button or
  // closes the window while it is cancellable.
  virtual void open_progress(ProgressDialog dialog,
                             std::function<void(std::shared_ptr<ProgressWindow>)> opened,
                             std::function<void()> cancelled) = 0;
};

}  // namespace pirsel::platform
