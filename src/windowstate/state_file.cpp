#include "windowstate/state_file.hpp"

#include "platform/atomic_file.hpp"

#include <fstream>
#include <iterator>
#include <string>

namespace pirsel::windowstate {

namespace fs = std::filesystem;

SavedStates load_state_file(const fs::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) return {};
  const std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  if (stream.bad()) return {};
  auto states = parse_saved_states(text);
  return states ? std::move(*states) : SavedStates{};
}

Status save_state_file(const fs::path& file, const SavedStates& states) {
  return platform::replace_file_atomically(file, serialise_saved_states(states));
}

}  // namespace pirsel::windowstate
