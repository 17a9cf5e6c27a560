#pragma once

#include "platform/result.hpp"

#include <string>

namespace pirsel::platform {

// Hands a URL to the desktop's default handler for its scheme.
class Opener {
 public:
  virtual ~Opener() = default;
  virtual Status open_url(const std::string& url) = 0;
};

}  // namespace pirsel::platform
