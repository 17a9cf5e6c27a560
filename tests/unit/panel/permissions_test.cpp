/*
 * Checks how a permission request is decided from its kind and origin, the panel's host and the
 * remembered answers, and what the user is shown when the decision is to ask. In these tables only
 * notifications for the panel's own https origin are asked about or granted, and the remembered
 * answer picks the result there. The other kinds and origins are refused even when an allowing
 * answer is stored for them.
 */
#include "panel/permissions.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pirsel::panel {
namespace {

using platform::PermissionKind;
using Decision = PermissionDecision;

constexpr std::string_view host = "panel.example.test";

// Listed by hand, so a kind added to PermissionKind is not covered until it is added here as well.
const PermissionKind every_kind_but_notifications[] = {
    PermissionKind::geolocation,     PermissionKind::camera,
    PermissionKind::microphone,      PermissionKind::display_capture,
    PermissionKind::pointer_lock,    PermissionKind::device_info,
    PermissionKind::media_key_system, PermissionKind::clipboard,
    PermissionKind::storage_access,  PermissionKind::media_plugin_install,
    PermissionKind::other};

NotificationAnswers answered(const std::string& origin, bool allowed) {
  NotificationAnswers answers;
  answers.remember(origin, allowed);
  return answers;
}

TEST(PermissionTable, RefusesEveryOtherKindEvenToThePanelThatWasAllowedNotifications) {
  // The panel's own origin holds a yes here, so a refusal below shows that an answer about
  // notifications does not carry over to camera, storage or another kind.
  const auto allowed = answered("https://panel.example.test", true);
  for (const auto kind : every_kind_but_notifications) {
    for (const char* origin : {"https://panel.example.test", "pirsel://localhost", ""}) {
      EXPECT_EQ(decide_permission({kind, origin}, host, allowed), Decision::refuse)
          << static_cast<int>(kind) << " from " << origin;
    }
  }
}

struct NotificationCase {
  const char* origin;
  // No value means that nothing is stored, which is not the same as a stored false: for the panel
  // the first leads to a question, the second to a refusal without one.
  std::optional<bool> remembered;  // the answer kept for that origin
  Decision expected;
};

class NotificationTable : public testing::TestWithParam<NotificationCase> {};

TEST_P(NotificationTable, AsksOnlyThePanelOverHttpsAndOnlyOnce) {
  const auto& given = GetParam();
  NotificationAnswers answers;
  // Stored under the case's own origin, so the cases that pair a foreign origin with true show
  // that a stored yes does not help it.
  if (given.remembered) answers.remember(given.origin, *given.remembered);
  EXPECT_EQ(decide_permission({PermissionKind::notifications, given.origin}, host, answers),
            given.expected);
}

// The origin must match as text. Another scheme, a port, a subdomain, a longer host that begins
// with the panel's and even upper-case letters all make it a different one.
INSTANTIATE_TEST_SUITE_P(
    Origins, NotificationTable,
    testing::Values(
        NotificationCase{"https://panel.example.test", std::nullopt, Decision::ask_user},
        NotificationCase{"https://panel.example.test", true, Decision::grant},
        NotificationCase{"https://panel.example.test", false, Decision::refuse},
        // Other origins never ask, whatever a file says about them.
        NotificationCase{"pirsel://localhost", std::nullopt, Decision::refuse},
        NotificationCase{"pirsel://localhost", true, Decision::refuse},
        NotificationCase{"http://panel.example.test", std::nullopt, Decision::refuse},
        NotificationCase{"https://panel.example.test:8443", std::nullopt, Decision::refuse},
        NotificationCase{"https://sub.panel.example.test", true, Decision::refuse},
        NotificationCase{"https://panel.example.test.evil.test", std::nullopt, Decision::refuse},
        NotificationCase{"https://PANEL.example.test", std::nullopt, Decision::refuse},
        NotificationCase{"", std::nullopt, Decision::refuse}));

TEST(PermissionTable, AnAnswerForAnotherOriginDoesNotAnswerThePanel) {
  EXPECT_EQ(decide_permission({PermissionKind::notifications, "https://panel.example.test"}, host,
                              answered("https://other.test", true)),
            Decision::ask_user);
}

TEST(PermissionTable, WithoutAPanelHostNothingAsks) {
  EXPECT_EQ(decide_permission({PermissionKind::notifications, "https://"}, "", {}),
            Decision::refuse);
}

TEST(NotificationQuestion, OffersAllowFirstAndRefusalAsTheSafeAnswer) {
  const auto question = notification_question();
  EXPECT_EQ(question.text, "Panel bildirim göstermek istiyor.");
  // Ends the test when the count is wrong, since the lines below index into the vector.
  ASSERT_EQ(question.buttons.size(), 2u);
  EXPECT_EQ(question.buttons[notification_allow_button], "İzin ver");
  EXPECT_EQ(question.buttons[notification_refuse_button], "İzin verme");
  // The safe answer is the default button and Escape's answer.
  EXPECT_EQ(question.safe_button, notification_refuse_button);
}

}  // namespace
}  // namespace pirsel::panel
