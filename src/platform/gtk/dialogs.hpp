#pragma once

#include "platform/dialogs.hpp"

namespace pirsel::platform::gtk {

// Message boxes as GtkMessageDialogs that belong to no window, answered
// through their "response" signal: nothing waits for the user.
class GtkDialogs final : public Dialogs {
 public:
  void show(MessageDialog dialog, std::function<void(DialogAnswer)> answered) override;
};

}  // namespace pirsel::platform::gtk
