#pragma once

#include "platform/webview.hpp"
#include "platform/window.hpp"

#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace pirsel::panel {

// The destinations of the downloads that have started and not yet ended,
// keyed by the download's URL text. The engine's events may come from any
// thread; the lock is held for one insertion or removal only.
class PendingDownloads {
 public:
  // Remembers where a download goes; a second start of the same URL replaces
  // the first entry.
  void remember(const std::string& url, const std::filesystem::path& destination);
  // Forgets the download of that URL and answers where it was going.
  std::optional<std::filesystem::path> take(const std::string& url);
  // How many downloads have started and not yet ended.
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::filesystem::path> destinations_;
};

// The file name the page is told: the last component of the path, with
// every sequence that is not valid UTF-8 replaced by U+FFFD; empty when there
// is none.
std::string download_file_name(const std::optional<std::filesystem::path>& path);

// The notification's text: the file's name on success, a plea to try again
// otherwise.
std::string notification_text(const std::optional<std::filesystem::path>& path, bool success);

// The notification call for the page, as a script.
std::string notification_script(const std::optional<std::filesystem::path>& path, bool success);

// Tells the page how a download ended, through its notification function,
// and has a screen reader say the same, which the page's box alone would not.
void notify_page(platform::WebView& webview, const std::optional<std::filesystem::path>& path,
                 bool success);

// The download handlers: every download proceeds where the layer proposes;
// when it ends the page is told.
bool on_download_requested(PendingDownloads& pending, const platform::DownloadRequest& request);
bool on_download_finished(PendingDownloads& pending, platform::WebView& webview,
                          const platform::DownloadEnd& end);

}  // namespace pirsel::panel
