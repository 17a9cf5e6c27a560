#pragma once

#include "platform/commands.hpp"
#include "platform/tasks.hpp"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The start page's two commands. `panel_adresi` answers the panel address;
// `panel_ulasilabilir` answers whether the live panel host accepts a TCP
// connection on its HTTPS port. Neither ever answers with an error.
namespace pirsel::startpage {

// The port and the per-address time limit of the panel reachability check.
inline constexpr std::uint16_t panel_port = 443;
inline constexpr std::chrono::milliseconds panel_connect_timeout = std::chrono::seconds(6);

// The answer of `panel_adresi`: the panel address as a JSON string.
std::string panel_address_json();

// Answers `panel_ulasilabilir`: returns at once and answers from a task whose
// check runs on the runtime's blocking pool.
void answer_panel_reachable(platform::TaskRuntime& runtime,
                            std::shared_ptr<platform::CommandResponder> responder);

// The same with the host, port and time limit given: answers the JSON value
// true or false once the check ends, and false when the check itself fails.
void answer_reachable(platform::TaskRuntime& runtime,
                      std::shared_ptr<platform::CommandResponder> responder, std::string host,
                      std::uint16_t port, std::chrono::milliseconds timeout);

}  // namespace pirsel::startpage
