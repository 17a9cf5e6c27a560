// Reading a document title as a shell request, per call: every title change
// of the panel goes through the title handler, requests or not.
#include "measure.hpp"
#include "panel/shell_request.hpp"
#include "platform/window.hpp"

#include <cstdint>
#include <string>

namespace {

// A web view that takes scripts and does nothing with them.
class QuietView final : public pirsel::platform::WebView {
 public:
  pirsel::platform::Window& window() override { std::abort(); }
  pirsel::Result<std::string> url() const override { return std::string("https://x/"); }
  pirsel::Status navigate(const std::string&) override { return {}; }
  pirsel::Status evaluate(const std::string& script) override {
    pirsel::bench::keep(script);
    return {};
  }
  pirsel::Status print() override { return {}; }
  std::uint64_t pages_shown() const override { return 0; }
};

}  // namespace

int main() {
  using pirsel::bench::keep;
  using pirsel::bench::measure;
  const std::string ordinary = "Siparişler · İşletme Yönetim Paneli";
  const std::string request = "PIRSEL-KABUK:yenile|1734350000123|Siparişler · İşletme Yönetim Paneli";
  QuietView view;
  pirsel::panel::ShellActions actions;
  actions.reload_with_return_address = [] {};

  measure("on_title_changed(ordinary title)",
          [&] { pirsel::panel::on_title_changed(view, ordinary, actions); });
  measure("parse_shell_request(ordinary title)",
          [&] { keep(pirsel::panel::parse_shell_request(ordinary)); });
  measure("parse_shell_request(request)", [&] { keep(pirsel::panel::parse_shell_request(request)); });
  measure("on_title_changed(request: restore script + dispatch)",
          [&] { pirsel::panel::on_title_changed(view, request, actions); });
  return 0;
}
