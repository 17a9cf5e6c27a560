/*
 * Opens addresses in the desktop's default application through GIO, and offers that to the
 * application as a facility that registers the opener during setup.
 */
#include "platform/opener_facility.hpp"

#include "platform/opener.hpp"

#include <gio/gio.h>

namespace pirsel::platform {
namespace {

class GioOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
    // The message is copied into a string first, because freeing the error frees its text.
    std::string text = error ? error->message : "no application opens this address";
    if (error) g_error_free(error);
    return make_error(std::move(text));
  }
};

class OpenerFacility final : public Facility {
 public:
  std::string_view name() const override { return "opener"; }
  Status on_setup(App& app) override {
    app.states().manage<Opener>(std::make_shared<GioOpener>());
    return {};
  }
};

}  // namespace

std::shared_ptr<Facility> make_opener_facility() { return std::make_shared<OpenerFacility>(); }

}  // namespace pirsel::platform
