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
#include <system_error>

namespace pirsel::platform::gtk {
namespace {

bool create_exclusively(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

}  // namespace

struct WebWindow::DownloadWatch {
  WebWindow* window = nullptr;
  std::string url;
  std::optional<std::filesystem::path> path;
  bool failed = false;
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
  const auto refuse = [&](const std::string& why) {
    if (!why.empty()) log::warn("download of " + watch.url + " not saved: " + why);
    watch.refused = true;
    webkit_download_cancel(download);
    return TRUE;
  };
  auto folder = user_downloads_dir();
  if (!folder) return refuse(folder.error().text);
  const auto taken = [](const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ignored));
  };
  DownloadRequest request{watch.url, next_free_name(folder.value(), text_or_empty(suggested), taken)};
  if (self.settings_.on_download_requested && !self.settings_.on_download_requested(self, request)) {
    return refuse("");
  }
  // Claim the name before the engine writes: creating the file exclusively
  // means an existing file is never the one written to, even when another
  // program made it a moment ago. The engine then fills the empty file it
  // was given.
  std::filesystem::path destination = request.destination;
  while (!create_exclusively(destination)) {
    if (errno != EEXIST) {
      return refuse("cannot create " + destination.string() + ": " +
                    std::generic_category().message(errno));
    }
    destination =
        next_free_name(destination.parent_path(), destination.filename().string(), taken);
  }
  watch.path = destination;
  gchar* uri = g_filename_to_uri(destination.c_str(), nullptr, nullptr);
  webkit_download_set_allow_overwrite(download, TRUE);
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

void WebWindow::on_download_failed(WebKitDownload*, GError* error, gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  watch.failed = true;
  if (!watch.refused) {
    log::warn("download of " + watch.url + " failed: " + (error ? error->message : "unknown error"));
  }
}

// The engine reports "finished" after "failed" too: the end is told here,
// once, with the outcome.
void WebWindow::on_download_finished(WebKitDownload*, gpointer data) {
  auto& watch = *static_cast<DownloadWatch*>(data);
  if (watch.reported || watch.refused) return;
  watch.reported = true;
  WebWindow& self = *watch.window;
  if (self.closed_ || !self.settings_.on_download_finished) return;
  log::debug("download of " + watch.url + (watch.failed ? " failed" : " finished"));
  const DownloadEnd end{watch.url, watch.path, !watch.failed};
  (void)self.settings_.on_download_finished(self, end);
}

}  // namespace pirsel::platform::gtk
