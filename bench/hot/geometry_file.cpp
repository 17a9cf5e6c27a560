// The window geometry file, per call: reading it at start-up and writing it
// on close (the write is flushed to the disk before it replaces the file).
#include "measure.hpp"
#include "windowstate/state_file.hpp"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <unistd.h>

int main(int count, char** arguments) {
  using pirsel::bench::keep;
  using pirsel::bench::measure;
  namespace fs = std::filesystem;
  const fs::path folder = count > 1 ? fs::path(arguments[1])
                                    : fs::temp_directory_path() /
                                          ("pirsel-geometry-bench-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const fs::path file = folder / "window-state.json";

  pirsel::windowstate::SavedStates states;
  pirsel::windowstate::SavedWindowState main_window;
  main_window.width = 1400;
  main_window.height = 900;
  main_window.x = 260;
  main_window.y = 90;
  main_window.prev_x = 260;
  main_window.prev_y = 90;
  states["main"] = main_window;
  if (!pirsel::windowstate::save_state_file(file, states)) {
    std::fprintf(stderr, "cannot write %s\n", file.c_str());
    return 1;
  }

  measure("parse_saved_states(file content)",
          [&] { keep(pirsel::windowstate::parse_saved_states(
                    pirsel::windowstate::serialise_saved_states(states))); });
  measure("load_state_file", [&] { keep(pirsel::windowstate::load_state_file(file)); });
  measure("load_state_file(missing file)",
          [&] { keep(pirsel::windowstate::load_state_file(folder / "none.json")); });
  measure("save_state_file (fsync + rename)",
          [&] { keep(pirsel::windowstate::save_state_file(file, states)); },
          std::chrono::milliseconds(300));
  std::error_code ignored;
  if (count <= 1) fs::remove_all(folder, ignored);
  return 0;
}
