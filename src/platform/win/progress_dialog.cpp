// The progress window of platform/dialogs.hpp as a task dialog with its
// progress bar, changed through the task dialog's own messages.
#include "platform/log.hpp"
#include "platform/win/dialogs.hpp"
#include "platform/win/text.hpp"

#include <cmath>
#include <utility>

namespace pirsel::platform::win {
namespace {

// The open box. Its texts live here, since the box reads them through the
// pointers it is given.
class TaskProgressWindow final : public ProgressWindow {
 public:
  explicit TaskProgressWindow(std::function<void()> cancelled) : cancelled_(std::move(cancelled)) {}

  void attach(HWND box) { box_ = box; }
  void detach() { box_ = nullptr; }
  bool closing() const { return closing_; }

  void cancel_pressed() {
    if (cancellable_ && cancelled_) cancelled_();
  }

  void set_line(const std::string& line) override {
    if (box_ == nullptr) return;
    line_ = widen(line);
    SendMessageW(box_, TDM_SET_ELEMENT_TEXT, TDE_MAIN_INSTRUCTION,
                 reinterpret_cast<LPARAM>(line_.c_str()));
  }

  // The task dialog's own bar tells screen readers its value.
  void set_progress(std::optional<double> fraction, const std::string& detail,
                    const std::string& /*spoken*/) override {
    if (box_ == nullptr) return;
    if (fraction) {
      if (marquee_) SendMessageW(box_, TDM_SET_MARQUEE_PROGRESS_BAR, FALSE, 0);
      marquee_ = false;
      const auto position = static_cast<WPARAM>(std::lround(*fraction * progress_bar_steps));
      SendMessageW(box_, TDM_SET_PROGRESS_BAR_POS, position, 0);
    } else if (!marquee_) {
      marquee_ = true;
      SendMessageW(box_, TDM_SET_MARQUEE_PROGRESS_BAR, TRUE, 0);
      SendMessageW(box_, TDM_SET_PROGRESS_BAR_MARQUEE, TRUE, 0);
    }
    detail_ = widen(detail);
    SendMessageW(box_, TDM_SET_ELEMENT_TEXT, TDE_CONTENT, reinterpret_cast<LPARAM>(detail_.c_str()));
  }

  void set_cancellable(bool cancellable) override {
    cancellable_ = cancellable;
    if (box_ != nullptr) SendMessageW(box_, TDM_ENABLE_BUTTON, first_button_id, cancellable ? TRUE : FALSE);
  }

  void close() override {
    if (box_ == nullptr || closing_) return;
    closing_ = true;
    // Posted: the box ends once this call has returned to its loop.
    PostMessageW(box_, TDM_CLICK_BUTTON, IDCANCEL, 0);
  }

 private:
  std::function<void()> cancelled_;
  HWND box_ = nullptr;
  std::wstring line_;
  std::wstring detail_;
  bool marquee_ = false;
  bool closing_ = false;
  bool cancellable_ = true;
};

struct Opening {
  std::shared_ptr<TaskProgressWindow> window;
  std::function<void(std::shared_ptr<ProgressWindow>)> opened;

  // Hands the window out once; none when no box could be shown.
  void hand_out(std::shared_ptr<ProgressWindow> shown) {
    if (opened) std::exchange(opened, nullptr)(std::move(shown));
  }
};

HRESULT CALLBACK on_progress_note(HWND box, UINT note, WPARAM, LPARAM, LONG_PTR data) {
  auto& opening = *reinterpret_cast<Opening*>(data);
  switch (note) {
    case TDN_CREATED:
      opening.window->attach(box);
      SendMessageW(box, TDM_SET_PROGRESS_BAR_RANGE, 0, MAKELPARAM(0, progress_bar_steps));
      opening.hand_out(opening.window);
      return S_OK;
    case TDN_BUTTON_CLICKED:
      if (opening.window->closing()) return S_OK;
      // "İptal" or the close button: the operation stops, and closes the
      // window when it has.
      opening.window->cancel_pressed();
      return S_FALSE;
    case TDN_DESTROYED:
      opening.window->detach();
      return S_OK;
    default:
      return S_OK;
  }
}

}  // namespace

std::unique_ptr<TaskDialogSetup> make_progress_dialog(const ProgressDialog& dialog) {
  auto setup = std::make_unique<TaskDialogSetup>();
  setup->title = widen(dialog.title);
  setup->text = widen(dialog.line);
  setup->labels.push_back(widen(dialog.cancel_label));
  setup->buttons.push_back(TASKDIALOG_BUTTON{first_button_id, setup->labels[0].c_str()});

  TASKDIALOGCONFIG& config = setup->config;
  config.cbSize = sizeof(config);
  config.hwndParent = nullptr;
  config.dwFlags = TDF_ALLOW_DIALOG_CANCELLATION | TDF_SHOW_PROGRESS_BAR;
  config.dwCommonButtons = 0;
  config.pszWindowTitle = setup->title.c_str();
  config.pszMainInstruction = setup->text.c_str();
  // The content holds the transfer's sizes; it must exist from the start to
  // be changed later.
  config.pszContent = L" ";
  config.cButtons = static_cast<UINT>(setup->buttons.size());
  config.pButtons = setup->buttons.data();
  config.nDefaultButton = first_button_id;
  return setup;
}

void TaskDialogs::open_progress(ProgressDialog dialog,
                                std::function<void(std::shared_ptr<ProgressWindow>)> opened,
                                std::function<void()> cancelled) {
  Opening opening{std::make_shared<TaskProgressWindow>(std::move(cancelled)), std::move(opened)};
  const TaskDialogIndirectFunction task_dialog = task_dialog_function();
  if (task_dialog == nullptr) {
    log::warn("progress window unavailable: Common Controls 6 is not loaded");
    opening.hand_out(nullptr);
    return;
  }
  const std::unique_ptr<TaskDialogSetup> setup = make_progress_dialog(dialog);
  setup->config.pfCallback = &on_progress_note;
  setup->config.lpCallbackData = reinterpret_cast<LONG_PTR>(&opening);
  const HRESULT result = task_dialog(&setup->config, nullptr, nullptr, nullptr);
  opening.window->detach();
  if (FAILED(result)) {
    log::warn("progress window failed: " + system_error_text(static_cast<unsigned long>(result)));
  }
  opening.hand_out(nullptr);
}

}  // namespace pirsel::platform::win
