// The task dialog that each message becomes: the configuration handed to
// TaskDialogIndirect, and real boxes on Wine's private display, found by
// their title and answered the way a user's click or close answers them.
#include "platform/win/dialogs.hpp"

#include "platform/win/text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace pirsel::platform::win {
namespace {

TEST(TaskDialog, OfferBoxHasTwoCustomButtonsWithDistinctIdentifiersAndNoOwner) {
  const auto setup = make_task_dialog({"Yeni sürüm var",
                                       "Pirsel 2.0.0 hazır. Bu bilgisayarda 0.1.1 kurulu.\n\n"
                                       "İndirilip kurulsun mu?",
                                       DialogLevel::information,
                                       {"Güncelle", "Sonra"},
                                       1});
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
  // The safe button is the default one.
  EXPECT_EQ(config.nDefaultButton, config.pButtons[1].nButtonID);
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

std::wstring class_name(HWND window) {
  wchar_t name[64]{};
  GetClassNameW(window, name, 64);
  return name;
}

// The labels of the push buttons in a box.
std::set<std::wstring> button_labels(HWND box) {
  std::set<std::wstring> labels;
  EnumChildWindows(
      box,
      [](HWND child, LPARAM found) -> BOOL {
        if (class_name(child) == L"Button" && IsWindowVisible(child)) {
          wchar_t text[128]{};
          GetWindowTextW(child, text, 128);
          reinterpret_cast<std::set<std::wstring>*>(found)->insert(text);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&labels));
  return labels;
}

struct Shown {
  int answers = 0;
  DialogAnswer answer;
  std::set<std::wstring> labels;
  bool found = false;
};

// Shows the box through TaskDialogs on this thread while a second thread
// waits for it to appear, reads its buttons and acts on it.
Shown show_and_act(const MessageDialog& dialog, std::function<void(HWND)> act) {
  Shown shown;
  std::atomic<bool> closed{false};
  std::thread user([&] {
    const std::wstring title = widen(dialog.title);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!closed && std::chrono::steady_clock::now() < deadline) {
      HWND box = FindWindowW(nullptr, title.c_str());
      if (box != nullptr && IsWindowVisible(box)) {
        shown.found = true;
        shown.labels = button_labels(box);
        act(box);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  TaskDialogs().show(dialog, [&](DialogAnswer answer) {
    ++shown.answers;
    shown.answer = answer;
  });
  closed = true;
  user.join();
  return shown;
}

void click(HWND box, int button_id) { PostMessageW(box, TDM_CLICK_BUTTON, button_id, 0); }

TEST(TaskDialogs, ShownOfferBoxCarriesBothLabelsAndTellsTheAnswersApart) {
  const MessageDialog offer{"Yeni sürüm var", "Pirsel 2.0.0 hazır.", DialogLevel::information,
                            {"Güncelle", "Sonra"}};
  const struct {
    const char* action;
    std::function<void(HWND)> act;
    DialogAnswer answer;
  } cases[] = {
      {"Güncelle pressed", [](HWND box) { click(box, first_button_id); }, DialogAnswer(0)},
      {"Sonra pressed", [](HWND box) { click(box, first_button_id + 1); }, DialogAnswer(1)},
      {"box closed", [](HWND box) { PostMessageW(box, WM_CLOSE, 0, 0); }, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.action);
    const Shown shown = show_and_act(offer, c.act);
    ASSERT_TRUE(shown.found) << "the box never appeared";
    EXPECT_EQ(shown.labels, (std::set<std::wstring>{L"G\u00fcncelle", L"Sonra"}));
    EXPECT_EQ(shown.answers, 1);
    EXPECT_EQ(shown.answer, c.answer);
  }
}

TEST(TaskDialogs, ShownNoticeHasOnlyTamam) {
  const Shown shown = show_and_act(
      {"Güncel", "Pirsel'in güncel sürümünü kullanıyorsunuz (0.1.1).", DialogLevel::information,
       {"Tamam"}},
      [](HWND box) { click(box, first_button_id); });
  ASSERT_TRUE(shown.found) << "the box never appeared";
  EXPECT_EQ(shown.labels, std::set<std::wstring>{L"Tamam"});
  EXPECT_EQ(shown.answers, 1);
  EXPECT_EQ(shown.answer, DialogAnswer(0));
}

TEST(TaskDialog, ProgressBoxHasItsBarOneButtonAndNoOwner) {
  const auto setup = make_progress_dialog({"Pirsel güncelleniyor", "Sürüm 9.9.9 indiriliyor…", "İptal"});
  const TASKDIALOGCONFIG& config = setup->config;
  EXPECT_EQ(config.hwndParent, nullptr);
  EXPECT_EQ(std::wstring(config.pszWindowTitle), L"Pirsel g\u00fcncelleniyor");
  EXPECT_EQ(std::wstring(config.pszMainInstruction), L"S\u00fcr\u00fcm 9.9.9 indiriliyor\u2026");
  EXPECT_TRUE(config.dwFlags & TDF_SHOW_PROGRESS_BAR);
  EXPECT_TRUE(config.dwFlags & TDF_ALLOW_DIALOG_CANCELLATION);
  EXPECT_EQ(config.dwCommonButtons, 0);
  ASSERT_EQ(config.cButtons, 1u);
  EXPECT_EQ(std::wstring(config.pButtons[0].pszButtonText), L"\u0130ptal");
}

// The first child window of a class, or null.
HWND child_of_class(HWND box, const std::wstring& wanted) {
  struct Search {
    std::wstring wanted;
    HWND found = nullptr;
  } search{wanted, nullptr};
  EnumChildWindows(
      box,
      [](HWND child, LPARAM data) -> BOOL {
        auto& looking = *reinterpret_cast<Search*>(data);
        if (class_name(child) != looking.wanted) return TRUE;
        looking.found = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// A shown progress box: the changes made through the window reach its bar
// and texts, "İptal" reports the stop while the box stays, and close() ends
// it, which returns open_progress.
TEST(TaskDialogs, ShownProgressBoxFollowsItsChangesAndReportsIptal) {
  const std::wstring title = L"Pirsel g\u00fcncelleniyor";
  std::shared_ptr<ProgressWindow> window;
  std::atomic<int> cancels{0};
  std::atomic<int> position{-1};
  std::atomic<bool> found{false};
  std::set<std::wstring> labels;
  std::atomic<bool> done{false};
  std::thread user([&] {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!done && std::chrono::steady_clock::now() < deadline) {
      HWND box = FindWindowW(nullptr, title.c_str());
      HWND bar = box != nullptr ? child_of_class(box, L"msctls_progress32") : nullptr;
      if (bar != nullptr && IsWindowVisible(box) &&
          SendMessageW(bar, PBM_GETPOS, 0, 0) == progress_bar_steps * 42 / 100) {
        found = true;
        position = static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0));
        labels = button_labels(box);
        // What a user's click on "İptal" does.
        click(box, first_button_id);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  TaskDialogs().open_progress(
      {"Pirsel güncelleniyor", "Sürüm 9.9.9 indiriliyor…", "İptal"},
      [&](std::shared_ptr<ProgressWindow> shown) {
        window = std::move(shown);
        ASSERT_NE(window, nullptr);
        window->set_progress(std::nullopt, "1,0 MB", "");
        window->set_progress(0.42, "4,2 / 10,0 MB", "%42");
        window->set_line("Doğrulanıyor…");
      },
      [&] {
        ++cancels;
        // The operation has stopped: the window goes.
        window->close();
      });
  done = true;
  user.join();
  ASSERT_TRUE(found) << "the progress box never showed 42 %";
  EXPECT_EQ(position, 420);
  EXPECT_TRUE(labels.contains(L"\u0130ptal"));
  EXPECT_EQ(cancels, 1);
  // Calls after the end do nothing.
  window->set_line("Kuruluyor…");
  window->close();
}

}  // namespace
}  // namespace pirsel::platform::win
