#pragma once

#include "platform/dialogs.hpp"

namespace pirsel::platform::gtk {

// Message boxes as GtkMessageDialogs answered through their "response"
// signal, and progress windows as small top-level windows
// (progress_window.cpp). None belongs to a window, and nothing waits for
// the user.
class GtkDialogs final : public Dialogs {
 public:
  void show(MessageDialog dialog, std::function<void(DialogAnswer)> answered) override;
  void open_progress(ProgressDialog dialog,
                     std::function<void(std::shared_ptr<ProgressWindow>)> opened,
                     std::function<void()> cancelled) override;
};

}  // namespace pirsel::platform::gtk
