#pragma once

#include "platform/opener.hpp"

namespace pirsel::platform::win {

// Opens a URL with the shell's default action for it (ShellExecuteExW, verb
// "open", window shown normally). The shell shows no error box of its own:
// a failure comes back as the system's error text for the caller to log.
class ShellOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override;
};

}  // namespace pirsel::platform::win
