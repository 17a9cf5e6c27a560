#include "platform/system.hpp"
#include "windowstate/facility.hpp"
#include "windowstate/state_file.hpp"

namespace pirsel::windowstate {

std::shared_ptr<platform::Facility> make_facility() {
  return std::make_shared<WindowStateFacility>(
      [](platform::App& app) -> Result<std::filesystem::path> {
        auto folder = platform::user_config_dir();
        if (!folder) return folder.error();
        return folder.value() / app.context().identifier / state_file_name;
      });
}

}  // namespace pirsel::windowstate
