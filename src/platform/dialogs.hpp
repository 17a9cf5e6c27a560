#pragma once

#include <functional>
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
};

// The index of the button pressed, or none when the box was closed otherwise.
using DialogAnswer = std::optional<std::size_t>;

// Native message boxes with no owner window: the main window stays usable.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // Called on the UI thread; `answered` is called there once.
  virtual void show(MessageDialog dialog, std::function<void(DialogAnswer)> answered) = 0;
};

}  // namespace pirsel::platform
