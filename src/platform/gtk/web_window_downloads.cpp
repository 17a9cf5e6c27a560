// Downloads of the window's view: where each is saved, and how it ended.

#include "platform/free_name.hpp"
#include "platform/gtk/engine_text.hpp"
#include "platform/gtk/web_window.hpp"
#include "platform/log.hpp"
#include "platform/system.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

namespace pirsel::platform::gtk {
namespace {

bool taken(const std::filesystem::path& path) {
  std::error_code ignored;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
}

// While a download runs the engine writes it under the destination's name
// with this suffix, and renames it at the end.
constexpr std::string_view engine_working_suffix = ".wkdownload";

// The longest name a download may get in the folder: its file system's
// limit, less room for the engine's working name.
std::size_t name_limit(const std::filesystem::path& folder) {
  const long limit = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  const std::size_t system = limit > 0 ? static_cast<std::size_t>(limit) : common_name_limit;
  return system > engine_working_suffix.size() ? system - engine_working_suffix.size() : system;
}

// Claims the name before the engine writes: creating the file exclusively
// means an existing file is never the one written to, even when another
// program made it a moment ago. The engine then fills the empty file it is
// given, and removes it again when the download fails.
Result<std::filesystem::path> claim_file(std::filesystem::path destination) {
  const std::filesystem::path folder = destination.parent_path();
  for (;;) {
    const int fd = ::open(destination.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return destination;
    }
    if (errno != EEXIST) break;
    destination = next_free_name(folder, destination.filename().string(), taken, name_limit(folder));
  }
  return make_error("cannot create " + destination.string() + ": " +
                    std::generic_category().message(errno));
}

}  // namespace

struct WebWindow::DownloadWatch {
  WebWindow* window = nullptr;
  std::string url;
  std::optional<std::filesystem::path> path;
  bool failed = false;
  // The download handler turned it down; it hears nothing more of it.
  bool refused = false;
  bool reported = false;
};

void WebWindow::download_started(WebKitDownload* download) {
  auto* watch = new DownloadWatch{};
  watch->window = this;
  watch->url = request_uri(webkit_download_get_request(download));
  log::debug("download of " + watch->url + " started");
  g_object_set_data_full(G_OBJECT(download), "pirsel-download-watch", watch,
                         [](gpointer watched) { delete static_cast<DownloadWatch*>(watched); });
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), watch);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), watch);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), watch);
}

gboolean WebWindow::on_decide_destination(WebKitDownload* download, gchar* suggested,
                                          gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  WebWindow& self = *watch.window;
  auto folder = user_downloads_dir();
  if (!folder) return self.end_unsaved(download, watch, folder.error().text);
  DownloadRequest request{watch.url, next_free_name(folder.value(), text_or_empty(suggested),
                                                    taken, name_limit(folder.value()))};
  if (self.settings_.on_download_requested && !self.settings_.on_download_requested(self, request)) {
    watch.refused = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  auto claimed = claim_file(request.destination);
  if (!claimed) return self.end_unsaved(download, watch, claimed.error().text);
  watch.path = claimed.value();
  gchar* uri = g_filename_to_uri(watch.path->c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// A download whose file cannot be made ends at once as a failed one, so the
// page hears of it like of any other failure.
gboolean WebWindow::end_unsaved(WebKitDownload* download, DownloadWatch& watch,
                                const std::string& why) {
  log::warn("download of " + watch.url + " not saved: " + why);
  watch.failed = true;
  report_download_end(watch);
  webkit_download_cancel(download);
  return TRUE;
}

void WebWindow::on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  watch.failed = true;
  if (!watch.reported && !watch.refused) {
    log::warn("download of " + watch.url + " failed: " + (error ? error->message : "unknown error"));
  }
}

// The engine reports "finished" after "failed" too: the end is told once,
// with the outcome.
void WebWindow::on_download_finished(WebKitDownload*, gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  watch.window->report_download_end(watch);
}

void WebWindow::report_download_end(DownloadWatch& watch) {
  if (watch.reported || watch.refused) return;
  watch.reported = true;
  if (closed_ || !settings_.on_download_finished) return;
  log::debug("download of " + watch.url + (watch.failed ? " failed" : " finished"));
  (void)settings_.on_download_finished(*this, DownloadEnd{watch.url, watch.path, !watch.failed});
}

}  // namespace pirsel::platform::gtk
