#include "platform/build_arch.hpp"

#include <array>

namespace pirsel::platform {
namespace {

struct ArchName {
  std::string_view spelled;
  std::string_view manifest;
  // Whether `spelled` is Debian's name of the architecture, as a package's
  // control fields and dpkg give it.
  bool debian = false;
};

// Toolchains and Debian spell the same processor several ways; the manifest
// has one name for each.
constexpr std::array<ArchName, 15> names{{
    {"x86_64", "x86_64"},
    {"amd64", "x86_64", true},
    {"AMD64", "x86_64"},
    {"x64", "x86_64"},
    {"aarch64", "aarch64"},
    {"arm64", "aarch64", true},
    {"ARM64", "aarch64"},
    {"i386", "i686", true},
    {"i486", "i686"},
    {"i586", "i686"},
    {"i686", "i686"},
    {"x86", "i686"},
    {"armv7l", "armv7"},
    {"armv7", "armv7"},
    {"armhf", "armv7", true},
}};

}  // namespace

std::string_view manifest_arch(std::string_view processor) {
  for (const auto& name : names) {
    if (name.spelled == processor) return name.manifest;
  }
  return processor;
}

std::optional<std::string_view> debian_manifest_arch(std::string_view architecture) {
  for (const auto& name : names) {
    if (name.debian && name.spelled == architecture) return name.manifest;
  }
  return std::nullopt;
}

}  // namespace pirsel::platform
