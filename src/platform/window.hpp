#pragma once

#include "platform/dialogs.hpp"
#include "platform/geometry.hpp"
#include "platform/result.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace pirsel::platform {

class WebView;

// A top-level window with one web view. Every call is made on the UI thread.
// Sizes and positions are physical pixels.
class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;
  virtual WebView& webview() = 0;

  // Full screen is applied asynchronously by most window systems; the query
  // answers the state last asked for.
  virtual Result<bool> is_fullscreen() const = 0;
  virtual Status set_fullscreen(bool on) = 0;

  virtual std::vector<Monitor> monitors() const = 0;
  virtual double scale_factor() const = 0;
  virtual Size inner_size() const = 0;
  virtual Position outer_position() const = 0;
  virtual bool is_maximized() const = 0;
  virtual bool is_minimized() const = 0;
  virtual bool is_visible() const = 0;
  virtual bool is_decorated() const = 0;
  // False where the window system does not let a window place itself
  // (Wayland); position steps are then skipped.
  virtual bool can_place_itself() const = 0;

  virtual Status set_decorated(bool decorated) = 0;
  virtual Status set_outer_position(Position position) = 0;
  virtual Status set_inner_size(Size size) = 0;
  virtual Status maximize() = 0;
  virtual Status show_and_focus() = 0;
  virtual void close() = 0;

  // Has a screen reader speak `text` now, for changes that the page itself
  // cannot make heard. Says nothing where no assistive technology listens.
  virtual void announce(const std::string& text) = 0;

  // A question in a message box that belongs to this window and holds its
  // input until answered. Its safe button is also Escape's answer; closing
  // the box answers none. `answered` is called once, on the UI thread.
  virtual void ask(MessageDialog dialog, std::function<void(DialogAnswer)> answered) = 0;
};

// What the web view is about to do, for the navigation handler. The engine
// asks first for every navigation request (of any frame: it cannot tell
// which) and again when a document for the main frame arrives.
enum class NavigationStage { request, main_frame_document };

struct Navigation {
  std::string url;
  NavigationStage stage = NavigationStage::request;
};

enum class NavigationAnswer { allow, refuse };

struct DownloadRequest {
  std::string url;
  // Proposed by the layer (the Downloads folder, a free name); the handler
  // may change it.
  std::filesystem::path destination;
};

struct DownloadEnd {
  std::string url;
  std::optional<std::filesystem::path> path;
  bool success = false;
};

using NavigationHandler = std::function<NavigationAnswer(const Navigation&)>;
// Every new-window request is refused; the handler only hears the URL.
using NewWindowHandler = std::function<void(const std::string& url)>;
// Answers whether the download may proceed.
using DownloadRequestedHandler = std::function<bool(WebView&, DownloadRequest&)>;
using DownloadFinishedHandler = std::function<bool(WebView&, const DownloadEnd&)>;
// Called with the page's whole document title.
using TitleChangedHandler = std::function<void(WebView&, const std::string& title)>;
// The engine's page process died; the view shows nothing until navigated.
using PageProcessGoneHandler = std::function<void(WebView&)>;

// Why the main frame could not load a document. A policy answer (a refused
// document, a download) and a cancelled load end a load too; they were
// decided already and are reported so that nothing acts on them twice.
enum class LoadFailureKind { network, tls, policy, cancelled };

struct LoadFailure {
  std::string url;
  LoadFailureKind kind = LoadFailureKind::network;
};

// Answers whether the failure has been taken care of (the view was sent
// elsewhere or keeps its page); otherwise the engine shows its own error page.
using LoadFailedHandler = std::function<bool(WebView&, const LoadFailure&)>;

// What a page asks the engine to let it use. `other` stands for a kind this
// layer does not know yet.
enum class PermissionKind {
  geolocation,
  notifications,
  camera,
  microphone,
  display_capture,
  pointer_lock,
  device_info,
  media_key_system,
  clipboard,
  storage_access,
  media_plugin_install,
  other,
};

struct PermissionRequest {
  PermissionKind kind = PermissionKind::other;
  // The origin of the page shown in the window ("https://host",
  // "https://host:8443", "pirsel://localhost"), empty when it has none.
  std::string origin;
};

// Answers one request, now or later (after asking the user), by calling
// `answer` once with whether it is granted. A request never answered is
// refused when the window goes.
using PermissionRequestedHandler =
    std::function<void(Window&, const PermissionRequest&, std::function<void(bool granted)> answer)>;

struct WindowSettings {
  std::string label;
  std::string first_page;
  std::string title;
  Size inner_size;      // logical pixels
  Size min_inner_size;  // logical pixels
  bool centered = false;
  bool zoom_shortcuts = false;
  // Run at document start in the top frame of every document.
  std::string init_script;

  NavigationHandler on_navigation;
  NewWindowHandler on_new_window;
  DownloadRequestedHandler on_download_requested;
  DownloadFinishedHandler on_download_finished;
  TitleChangedHandler on_title_changed;
  PageProcessGoneHandler on_page_process_gone;
  LoadFailedHandler on_load_failed;
  // Without one, every request is refused.
  PermissionRequestedHandler on_permission_requested;
};

enum class WindowEventKind { resized, moved, close_requested };

struct WindowEvent {
  WindowEventKind kind;
  Size size;          // for resized
  Position position;  // for moved
};

}  // namespace pirsel::platform
