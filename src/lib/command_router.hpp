#pragma once

#include "platform/commands.hpp"

namespace pirsel::app {

// The application's own page commands, matched byte for byte on the name.
// Answers whether it took the command; any other name falls through to the
// layer's unknown-command error.
bool route_command(platform::CommandInvocation& invocation);

}  // namespace pirsel::app
