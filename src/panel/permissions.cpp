/*
 * Decides a permission request from its kind, its origin and the remembered answers, without
 * changing any of them, and builds the question for the case where no answer exists yet.
 */
#include "panel/permissions.hpp"

#include <string>

namespace pirsel::panel {

PermissionDecision decide_permission(const platform::PermissionRequest& request,
                                     std::string_view panel_host,
                                     const NotificationAnswers& remembered) {
  if (request.kind != platform::PermissionKind::notifications) return PermissionDecision::refuse;
  if (panel_host.empty() || request.origin != "https://" + std::string(panel_host)) {
    return PermissionDecision::refuse;
  }
  const auto answer = remembered.answer_for(request.origin);
  if (!answer) return PermissionDecision::ask_user;
  return *answer ? PermissionDecision::grant : PermissionDecision::refuse;
}

platform::MessageDialog notification_question() {
  platform::MessageDialog dialog;
  dialog.title = "Pirsel";
  dialog.text = "Panel bildirim göstermek istiyor.";
  dialog.level = platform::DialogLevel::information;
  // The order must match notification_allow_button (0) and notification_refuse_button (1), since
  // the answer comes back as an index.
  dialog.buttons = {"İzin ver", "İzin verme"};
  dialog.safe_button = notification_refuse_button;
  return dialog;
}

}  // namespace pirsel::panel
