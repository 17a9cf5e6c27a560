// Message boxes answer once, and let go of what they were to answer with,
// also when they are destroyed unanswered (with their window, as the
// program ends).

#include "platform/gtk/message_box.hpp"

#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace pirsel::platform::gtk {
namespace {

struct Box {
  GtkWidget* widget = nullptr;
  std::vector<DialogAnswer> answers;
  // Shared with the callback only: expired once the box has let it go.
  std::weak_ptr<int> held;
};

// A box with two buttons whose callback records each answer and holds a
// token of its own.
std::unique_ptr<Box> open_box(GtkWindow* parent) {
  auto box = std::make_unique<Box>();
  box->widget = gtk_message_dialog_new(
      parent, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_QUESTION, GTK_BUTTONS_NONE, "%s", "Soru");
  gtk_dialog_add_button(GTK_DIALOG(box->widget), "Evet", 0);
  gtk_dialog_add_button(GTK_DIALOG(box->widget), "Hayır", 1);
  auto token = std::make_shared<int>(0);
  box->held = token;
  answer_on_response(GTK_DIALOG(box->widget), 2,
                     [answers = &box->answers, token](DialogAnswer answer) {
                       answers->push_back(answer);
                     });
  return box;
}

TEST(MessageBox, AButtonAnswersOnceWithItsIndexAndLetsGo) {
  struct Case {
    gint response;
    DialogAnswer expected;
  };
  for (const Case& c : {Case{1, 1}, Case{0, 0}, Case{GTK_RESPONSE_DELETE_EVENT, std::nullopt},
                        Case{7, std::nullopt}}) {
    SCOPED_TRACE(c.response);
    auto box = open_box(nullptr);
    gtk_dialog_response(GTK_DIALOG(box->widget), c.response);
    ASSERT_EQ(box->answers.size(), 1U);
    EXPECT_EQ(box->answers[0], c.expected);
    EXPECT_TRUE(box->held.expired());
  }
}

TEST(MessageBox, ABoxDestroyedWithItsWindowAnswersNothingAndLetsGo) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  auto box = open_box(GTK_WINDOW(window));
  gtk_widget_show_all(box->widget);
  ASSERT_FALSE(box->held.expired());
  gtk_widget_destroy(window);
  EXPECT_TRUE(box->answers.empty());
  EXPECT_TRUE(box->held.expired());
}

}  // namespace
}  // namespace pirsel::platform::gtk

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
