#pragma once

#include "platform/result.hpp"

#include <cstdint>
#include <string>

namespace pirsel::platform {

class Window;

// The web view of a window. Every call is made on the UI thread.
class WebView {
 public:
  virtual ~WebView() = default;

  virtual Window& window() = 0;

  // The URL the view shows now, as the engine serialises it.
  virtual Result<std::string> url() const = 0;
  virtual Status navigate(const std::string& url) = 0;
  // Hands a script to the page's main world; the result is not awaited.
  virtual Status evaluate(const std::string& script) = 0;
  // Opens the engine's own print dialog for the current page.
  virtual Status print() = 0;
  // How many pages the view has shown since it was made: one more with each
  // document it commits (a link, a move back or forward, a reload), none for
  // a move inside the page. A step that runs later tells by it whether the
  // page it was meant for is still the one shown.
  virtual std::uint64_t pages_shown() const = 0;
};

}  // namespace pirsel::platform
