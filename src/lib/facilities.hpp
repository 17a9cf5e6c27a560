#pragma once

#include "platform/app.hpp"

#include <memory>
#include <vector>

namespace pirsel::app {

// The facilities the run function registers, in their order: the opener,
// then the window-geometry facility.
std::vector<std::shared_ptr<platform::Facility>> startup_facilities();

}  // namespace pirsel::app
