#pragma once

#include "panel/notification_answers.hpp"
#include "platform/window.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace pirsel::panel {

// The main window's memory of the user's notification answers: read from
// `file` at the first request, written back after each new answer.
struct NotificationMemory {
  std::filesystem::path file;
  NotificationAnswers answers;
  bool loaded = false;
  // Requests that came while the question was open wait for its answer
  // instead of opening a second one.
  bool asking = false;
  std::vector<std::function<void(bool)>> waiting;
};

// Where the answers are kept: the user's data folder under `identifier`;
// empty when the system names no such folder (answers then last one run).
std::filesystem::path notification_answers_file(const std::string& identifier);

// Answers a page's permission request as decide_permission says, asking the
// user in a dialog of `window` when it says so.
void on_permission_requested(const std::shared_ptr<NotificationMemory>& memory,
                             platform::Window& window, const platform::PermissionRequest& request,
                             std::function<void(bool)> answer);

}  // namespace pirsel::panel
