#include "panel/late_reload.hpp"

namespace pirsel::panel {

bool late_reload_applies(std::uint64_t pages_at_death, std::uint64_t pages_now) {
  // The count only grows; any page committed since the death is another
  // page, even one at the same address.
  return pages_now == pages_at_death;
}

}  // namespace pirsel::panel
