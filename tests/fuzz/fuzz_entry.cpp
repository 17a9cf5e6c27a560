// The libFuzzer entry point of one target; PIRSEL_FUZZ_CHECK names the
// check it runs.
#include "checks.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string broken = pirsel::fuzz::PIRSEL_FUZZ_CHECK(
      std::string_view(reinterpret_cast<const char*>(data), size));
  if (!broken.empty()) {
    // An abort makes libFuzzer keep the input as a crash artifact.
    std::fprintf(stderr, "broken property: %s\n", broken.c_str());
    std::abort();
  }
  return 0;
}
