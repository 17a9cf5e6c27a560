#pragma once

#include <string_view>

// The program's diagnostic records. Every record goes to the logger
// `morva_pirsel_lib`, which discards everything unless the environment
// variable PIRSEL_LOG names a level (debug, info, warn, error); then records
// at that level and above go to standard error, one per line, as
// "<level> morva_pirsel_lib: <text>".
namespace pirsel::log {

inline constexpr std::string_view target = "morva_pirsel_lib";

void configure_from_environment();

// Whether debug records are written. Callers on frequent paths ask first,
// so that a record nobody reads costs no text assembled for it.
bool debug_enabled();

void debug(std::string_view text);
void info(std::string_view text);
void warn(std::string_view text);
void error(std::string_view text);

}  // namespace pirsel::log
