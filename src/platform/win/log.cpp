// The Windows build's diagnostic log. The Windows build carries no spdlog
// (Debian ships it for the host only), so this writes the same records in
// the same form: "<level> morva_pirsel_lib: <text>" on standard error, with
// spdlog's level words, off unless PIRSEL_LOG names a level.
#include "platform/log.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

namespace pirsel::log {
namespace {

enum class Level { debug = 0, info = 1, warn = 2, error = 3, off = 4 };

Level level_named(std::string_view name) {
  if (name == "debug") return Level::debug;
  if (name == "info") return Level::info;
  if (name == "warn") return Level::warn;
  if (name == "error") return Level::error;
  return Level::off;
}

std::string_view word(Level level) {
  switch (level) {
    case Level::debug: return "debug";
    case Level::info: return "info";
    case Level::warn: return "warning";
    case Level::error: return "error";
    case Level::off: break;
  }
  return "off";
}

std::atomic<Level> threshold{Level::off};
std::mutex output;

void write(Level level, std::string_view text) {
  if (level < threshold.load(std::memory_order_relaxed)) return;
  std::string line(word(level));
  line += ' ';
  line += target;
  line += ": ";
  line += text;
  line += '\n';
  // One write per record under a lock, flushed at once: records from
  // different threads never interleave and tests read them as they happen.
  const std::lock_guard lock(output);
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace

void configure_from_environment() {
  const char* wanted = std::getenv("PIRSEL_LOG");
  threshold.store(wanted ? level_named(wanted) : Level::off);
}

bool debug_enabled() { return threshold.load(std::memory_order_relaxed) <= Level::debug; }

void debug(std::string_view text) { write(Level::debug, text); }
void info(std::string_view text) { write(Level::info, text); }
void warn(std::string_view text) { write(Level::warn, text); }
void error(std::string_view text) { write(Level::error, text); }

}  // namespace pirsel::log
