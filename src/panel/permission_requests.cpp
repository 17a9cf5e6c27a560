/*
 * Answers the page's permission requests and remembers what the user said about notifications. The
 * first request loads the saved answers, decide_permission then grants, refuses or calls for a
 * question, and settle stores the pressed answer and passes it to the waiting callbacks. The
 * shared NotificationMemory links these steps, and its asking flag keeps one dialog open at a
 * time.
 */
#include "panel/permission_requests.hpp"

#include "build_settings.hpp"
#include "panel/permissions.hpp"
#include "platform/log.hpp"
#include "platform/system.hpp"

#include <string>
#include <utility>

namespace pirsel::panel {
namespace {

std::string_view kind_name(platform::PermissionKind kind) {
  using Kind = platform::PermissionKind;
  switch (kind) {
    case Kind::geolocation: return "konum";
    case Kind::notifications: return "bildirim";
    case Kind::camera: return "kamera";
    case Kind::microphone: return "mikrofon";
    case Kind::display_capture: return "ekran paylaşımı";
    case Kind::pointer_lock: return "imleç kilidi";
    case Kind::device_info: return "aygıt bilgisi";
    case Kind::media_key_system: return "medya anahtar sistemi";
    case Kind::clipboard: return "pano";
    case Kind::storage_access: return "depolama erişimi";
    case Kind::media_plugin_install: return "medya eklentisi kurulumu";
    case Kind::other: break;
  }
  // Reached by Kind::other and by a value outside the enumerators; the name is used only in the
  // log.
  return "bilinmeyen";
}

void settle(NotificationMemory& memory, const std::string& origin, bool allowed) {
  memory.answers.remember(origin, allowed);
  if (!memory.file.empty()) {
    // A failed write is only logged: the answer stays in memory and still reaches the waiting
    // requests.
    if (auto saved = save_notification_answers(memory.file, memory.answers); !saved) {
      log::warn("bildirim izni kaydedilemedi: " + saved.error().text);
    }
  }
  log::info(std::string("bildirim izni ") + (allowed ? "verildi: " : "verilmedi: ") + origin);
  // The flag is cleared and the list moved out before the callbacks run, so one that leads to a
  // new request can add to memory.waiting without disturbing the loop below.
  memory.asking = false;
  auto waiting = std::move(memory.waiting);
  memory.waiting.clear();
  for (auto& answer : waiting) answer(allowed);
}

}  // namespace

std::filesystem::path notification_answers_file(const std::string& identifier) {
  auto folder = platform::user_data_dir();
  // An empty path switches off both loading and saving.
  if (!folder || identifier.empty()) return {};
  return folder.value() / identifier / notification_answers_file_name;
}

void on_permission_requested(const std::shared_ptr<NotificationMemory>& memory,
                             platform::Window& window, const platform::PermissionRequest& request,
                             std::function<void(bool)> answer) {
  if (!memory->loaded && !memory->file.empty()) {
    memory->answers = load_notification_answers(memory->file);
  }
  // Set even without a file, so the file is read at most once and cannot overwrite answers given
  // later in the run.
  memory->loaded = true;
  switch (decide_permission(request, build::panel_host, memory->answers)) {
    case PermissionDecision::grant:
      answer(true);
      return;
    case PermissionDecision::refuse:
      log::info("izin isteği reddedildi: " + std::string(kind_name(request.kind)) + ", " +
                (request.origin.empty() ? std::string("kaynaksız sayfa") : request.origin));
      answer(false);
      return;
    case PermissionDecision::ask_user:
      break;
  }
  // Queued before the asking test, so the request that opens the dialog is answered by settle too:
  // three requests during one question give one dialog and three answers. One answer fits them all
  // because only the panel's own origin gets as far as a question.
  memory->waiting.push_back(std::move(answer));
  if (memory->asking) return;
  memory->asking = true;
  window.ask(notification_question(),
             [memory, origin = request.origin](platform::DialogAnswer pressed) {
               settle(*memory, origin, pressed == notification_allow_button);
             });
}

}  // namespace pirsel::panel
