#include "lib/facilities.hpp"

#include "platform/opener_facility.hpp"

namespace pirsel::app {

std::vector<std::shared_ptr<platform::Facility>> startup_facilities() {
  std::vector<std::shared_ptr<platform::Facility>> facilities;
  facilities.push_back(platform::make_opener_facility());
  // The window-geometry facility comes second, once it exists.
  return facilities;
}

}  // namespace pirsel::app
