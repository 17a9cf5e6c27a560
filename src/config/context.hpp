#pragma once

#include "platform/context.hpp"
#include "platform/result.hpp"

namespace pirsel::config {

Result<platform::Context> build_context();

}  // namespace pirsel::config
