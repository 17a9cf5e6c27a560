#pragma once

#include "platform/app.hpp"

#include <memory>

namespace pirsel::platform {

// The facility that hands URLs to the desktop's default handlers. Its setup
// puts a shared `Opener` into the application's state store; no page can
// reach it, only the program's own code. Implemented by the backend.
std::shared_ptr<Facility> make_opener_facility();

}  // namespace pirsel::platform
