// Helper of the process-end test: registers an exit handler that writes the
// file named by its first argument, then ends through exit_process(7), or
// returns normally when the second argument is "return".
#include "platform/system.hpp"

#include <cstdlib>
#include <fstream>
#include <string_view>

namespace {
const char* marker = nullptr;
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  marker = argv[1];
  std::atexit([] { std::ofstream(marker) << "exit handler ran"; });
  if (argc > 2 && std::string_view(argv[2]) == "return") return 0;
  pirsel::platform::exit_process(7);
}
