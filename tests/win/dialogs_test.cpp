// The task dialog that each message becomes. Under Wine without a display
// no box can be shown and clicked, so the configuration handed to
// TaskDialogIndirect and the reading of its answer are checked instead.
#include "platform/win/dialogs.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace pirsel::platform::win {
namespace {

TEST(TaskDialog, OfferBoxHasTwoCustomButtonsWithDistinctIdentifiersAndNoOwner) {
  const auto setup = make_task_dialog({"Yeni sürüm var",
                                       "Pirsel 2.0.0 hazır. Bu bilgisayarda 0.1.1 kurulu.\n\n"
                                       "İndirilip kurulsun mu?",
                                       DialogLevel::information,
                                       {"Güncelle", "Sonra"}});
  const TASKDIALOGCONFIG& config = setup->config;
  EXPECT_EQ(config.cbSize, sizeof(TASKDIALOGCONFIG));
  EXPECT_EQ(config.hwndParent, nullptr);
  EXPECT_EQ(config.pszMainIcon, TD_INFORMATION_ICON);
  EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Yeni s\u00fcr\u00fcm var");
  EXPECT_EQ(std::wstring(config.pszContent),
            L"Pirsel 2.0.0 haz\u0131r. Bu bilgisayarda 0.1.1 kurulu.\n\n"
            L"\u0130ndirilip kurulsun mu?");
  // Only the two labelled buttons: no common OK or Cancel beside them.
  EXPECT_EQ(config.dwCommonButtons, 0);
  ASSERT_EQ(config.cButtons, 2u);
  EXPECT_EQ(std::wstring(config.pButtons[0].pszButtonText), L"G\u00fcncelle");
  EXPECT_EQ(std::wstring(config.pButtons[1].pszButtonText), L"Sonra");
  EXPECT_NE(config.pButtons[0].nButtonID, config.pButtons[1].nButtonID);
  EXPECT_EQ(config.nDefaultButton, config.pButtons[0].nButtonID);
  // The identifiers must not be mistaken for a generic answer.
  const std::set<int> generic = {IDOK, IDCANCEL, IDABORT, IDRETRY, IDIGNORE, IDYES, IDNO, IDCLOSE};
  EXPECT_FALSE(generic.contains(config.pButtons[0].nButtonID));
  EXPECT_FALSE(generic.contains(config.pButtons[1].nButtonID));
  // Esc and the close button stay usable; they answer "none".
  EXPECT_TRUE(config.dwFlags & TDF_ALLOW_DIALOG_CANCELLATION);
  EXPECT_FALSE(config.dwFlags & TDF_USE_COMMAND_LINKS);

  EXPECT_EQ(answer_for_button(config.pButtons[0].nButtonID, 2), DialogAnswer(0));
  EXPECT_EQ(answer_for_button(config.pButtons[1].nButtonID, 2), DialogAnswer(1));
}

TEST(TaskDialog, NoticeBoxHasOneButtonAndTheWarningIcon) {
  const auto setup = make_task_dialog(
      {"Denetlenemedi", "Güncelleme sunucusuna ulaşılamadı.", DialogLevel::warning, {"Tamam"}});
  const TASKDIALOGCONFIG& config = setup->config;
  EXPECT_EQ(config.pszMainIcon, TD_WARNING_ICON);
  EXPECT_EQ(config.hwndParent, nullptr);
  EXPECT_EQ(config.dwCommonButtons, 0);
  ASSERT_EQ(config.cButtons, 1u);
  EXPECT_EQ(std::wstring(config.pButtons[0].pszButtonText), L"Tamam");
  EXPECT_EQ(answer_for_button(config.pButtons[0].nButtonID, 1), DialogAnswer(0));
}

TEST(TaskDialog, AnswersOtherThanAButtonAreToldApart) {
  const struct {
    int pressed;
    DialogAnswer answer;
  } cases[] = {
      {IDCANCEL, std::nullopt},                 // closed with Esc or the close button
      {IDNO, std::nullopt},
      {0, std::nullopt},                        // no answer at all
      {first_button_id + 2, std::nullopt},      // not one of this box's two buttons
      {first_button_id - 1, std::nullopt},
      {IDOK, DialogAnswer(0)},                  // a generic acceptance
      {IDYES, DialogAnswer(0)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pressed);
    EXPECT_EQ(answer_for_button(c.pressed, 2), c.answer);
  }
}

}  // namespace
}  // namespace pirsel::platform::win
