/*
 * Checks what on_load_failed does about a page that did not load, seen in its return value, the
 * view's navigations and the URLs given to the opener. A network or certificate failure of the
 * panel over https sends the view to the start page with the failed address and a reason, while
 * the same failures of other web addresses go to the opener. Policy stops, cancelled loads and
 * failures of the start page itself are left unhandled, so the start page is not sent to itself
 * again and again.
 */
#include "panel/failed_load.hpp"

#include "build_settings.hpp"
#include "fakes.hpp"
#include "platform/origins.hpp"
#include "startpage/start_address.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace pirsel::panel {
namespace {

using platform::LoadFailureKind;
using startpage::FailureReason;
using testing::FakeOpener;
using testing::FakeWindow;

std::string host() { return std::string(build::panel_host); }

TEST(FailedLoad, PanelPagesGoThroughTheStartPageAndOtherHostsOutsideOnce) {
  // Query, percent escapes and fragment are there so that an address shortened or decoded on its
  // way to the start page fails the comparison.
  const std::string page = "https://" + host() + "/siparisler?durum=a%C3%A7%C4%B1k#liste";
  const std::string start_page(platform::start_page_url);
  struct Case {
    std::string what;
    std::string url;
    LoadFailureKind kind;
    // The start page the view is sent to, for a panel page.
    std::optional<FailureReason> reason;
    bool opened_outside;
    // Does not follow from the two fields above: the file URL counts as handled although it is
    // neither sent to the start page nor opened outside.
    bool handled;
  };
  const std::vector<Case> cases = {
      {"a panel page the network failed", page, LoadFailureKind::network, FailureReason::network,
       false, true},
      {"a panel page whose certificate failed", page, LoadFailureKind::tls,
       FailureReason::certificate, false, true},
      {"the panel address", "https://" + host() + "/", LoadFailureKind::network,
       FailureReason::network, false, true},
      {"a panel page stopped by a policy answer", page, LoadFailureKind::policy, std::nullopt,
       false, false},
      {"a cancelled panel page", page, LoadFailureKind::cancelled, std::nullopt, false, false},
      {"another host", "https://baska.example/a?b=1", LoadFailureKind::network, std::nullopt,
       true, true},
      {"another host with a bad certificate", "https://baska.example/", LoadFailureKind::tls,
       std::nullopt, true, true},
      {"a subdomain of the panel host", "https://sub." + host() + "/", LoadFailureKind::network,
       std::nullopt, true, true},
      {"the panel host over plain http", "http://" + host() + "/", LoadFailureKind::network,
       std::nullopt, true, true},
      {"another host stopped by a policy answer", "https://baska.example/",
       LoadFailureKind::policy, std::nullopt, false, false},
      {"the start page itself", start_page, LoadFailureKind::network, std::nullopt, false, false},
      {"the start page on its way back",
       startpage::start_page_address_after_failure(page, FailureReason::network),
       LoadFailureKind::network, std::nullopt, false, false},
      {"a file", "file:///etc/hosts", LoadFailureKind::network, std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    FakeWindow window;
    FakeOpener opener;
    const bool handled = on_load_failed(opener, window.fake_view(), {c.url, c.kind});
    EXPECT_EQ(handled, c.handled) << c.what;
    // Stays empty for a case without a reason, so an unexpected navigation fails the comparison
    // too.
    std::vector<std::string> expected_navigations;
    if (c.reason) {
      expected_navigations.push_back(startpage::start_page_address_after_failure(c.url, *c.reason));
    }
    EXPECT_EQ(window.fake_view().navigations, expected_navigations) << c.what;
    EXPECT_EQ(opener.opened,
              c.opened_outside ? std::vector<std::string>{c.url} : std::vector<std::string>{})
        << c.what;
  }
}

TEST(FailedLoad, AStartPageThatCannotBeOpenedLeavesTheEnginesPage) {
  FakeWindow window;
  FakeOpener opener;
  // FakeWebView's navigate cannot fail, so this test brings a view whose navigate returns an
  // error. The same event, a network failure of the panel address, is handled in the table above;
  // here the answer must turn to false, because the start page did not take the failed page's
  // place.
  struct RefusingView final : platform::WebView {
    explicit RefusingView(platform::Window& w) : window_(w) {}
    platform::Window& window() override { return window_; }
    Result<std::string> url() const override { return make_error("none"); }
    Status navigate(const std::string&) override { return make_error("yok"); }
    Status evaluate(const std::string&) override { return {}; }
    Status print() override { return {}; }
    std::uint64_t pages_shown() const override { return 0; }
    platform::Window& window_;
  } view(window);
  EXPECT_FALSE(on_load_failed(opener, view, {"https://" + host() + "/", LoadFailureKind::network}));
}

}  // namespace
}  // namespace pirsel::panel
