// The main window's navigation decision, per call: the in-window test alone
// and the whole decision as the engine's policy handler runs it (with the
// program's log off, as users run it).
#include "build_settings.hpp"
#include "measure.hpp"
#include "panel/policy.hpp"

#include <string>

namespace {

class NoOpener final : public pirsel::platform::Opener {
 public:
  pirsel::Status open_url(const std::string&) override { return {}; }
};

}  // namespace

int main() {
  using pirsel::bench::keep;
  using pirsel::bench::measure;
  using pirsel::platform::Navigation;
  using pirsel::platform::NavigationStage;
  const std::string panel_page = "https://" + std::string(pirsel::build::panel_host) +
                                 "/siparisler?sayfa=3&siralama=tarih#liste";
  const std::string start_page = "pirsel://localhost/index.html?devam=https%3A%2F%2Fx";
  const std::string foreign_page = "https://www.example.com/yardim/sss.html";
  const std::string data_page = "data:text/html,<p>merhaba</p>";

  measure("stays_in_window(panel page)", [&] { keep(pirsel::panel::stays_in_window(panel_page)); });
  measure("stays_in_window(start page)", [&] { keep(pirsel::panel::stays_in_window(start_page)); });
  measure("stays_in_window(other host)", [&] { keep(pirsel::panel::stays_in_window(foreign_page)); });
  measure("stays_in_window(data: URL)", [&] { keep(pirsel::panel::stays_in_window(data_page)); });

  NoOpener opener;
  const Navigation request{panel_page, NavigationStage::request};
  const Navigation document{panel_page, NavigationStage::main_frame_document};
  measure("decide_navigation(panel page, request)",
          [&] { keep(pirsel::panel::decide_navigation(opener, request)); });
  measure("decide_navigation(panel page, main-frame document)",
          [&] { keep(pirsel::panel::decide_navigation(opener, document)); });
  return 0;
}
