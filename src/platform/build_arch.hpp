#pragma once

#include <string_view>

namespace pirsel::platform {

// The name update manifests give a processor ("x86_64", "aarch64", "i686",
// "armv7"), from the name the build's toolchain gives it: CMake's system
// processor, which is `uname -m` on Linux, the toolchain file's setting in
// a cross build, and "AMD64" or "ARM64" on Windows. A name with no
// manifest form of its own is answered as it is, so a build for a new
// processor still asks for its own packages and never for another's.
std::string_view manifest_arch(std::string_view processor);

}  // namespace pirsel::platform
