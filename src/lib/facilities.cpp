#include "lib/facilities.hpp"

#include "platform/opener_facility.hpp"
#include "windowstate/facility.hpp"

namespace pirsel::app {

std::vector<std::shared_ptr<platform::Facility>> startup_facilities() {
  std::vector<std::shared_ptr<platform::Facility>> facilities;
  facilities.push_back(platform::make_opener_facility());
  facilities.push_back(windowstate::make_facility());
  return facilities;
}

}  // namespace pirsel::app
