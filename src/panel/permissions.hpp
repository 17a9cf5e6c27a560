#pragma once

#include "panel/notification_answers.hpp"
#include "platform/window.hpp"

#include <string_view>

namespace pirsel::panel {

enum class PermissionDecision { grant, refuse, ask_user };

// What the main window answers a page that asks the engine for something.
// Everything is refused, whoever asks, with one exception: notifications
// from the panel itself ("https://" + the live panel host, no other port),
// which the user allows or refuses once; until then the answer is to ask.
// No other origin, the program's own pages included, can ask.
PermissionDecision decide_permission(const platform::PermissionRequest& request,
                                     std::string_view panel_host,
                                     const NotificationAnswers& remembered);

// The question put to the user, and the index of its safe answer.
platform::MessageDialog notification_question();
inline constexpr std::size_t notification_allow_button = 0;
inline constexpr std::size_t notification_refuse_button = 1;

}  // namespace pirsel::panel
