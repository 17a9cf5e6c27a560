#include "platform/build_arch.hpp"

#include <array>
#include <utility>

namespace pirsel::platform {

std::string_view manifest_arch(std::string_view processor) {
  // Toolchains spell the same processor several ways; the manifest has one
  // name for each.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 14> names{{
      {"x86_64", "x86_64"},
      {"amd64", "x86_64"},
      {"AMD64", "x86_64"},
      {"x64", "x86_64"},
      {"aarch64", "aarch64"},
      {"arm64", "aarch64"},
      {"ARM64", "aarch64"},
      {"i386", "i686"},
      {"i486", "i686"},
      {"i586", "i686"},
      {"i686", "i686"},
      {"x86", "i686"},
      {"armv7l", "armv7"},
      {"armv7", "armv7"},
  }};
  for (const auto& [spelled, name] : names) {
    if (spelled == processor) return name;
  }
  return processor;
}

}  // namespace pirsel::platform
