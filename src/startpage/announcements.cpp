#include "startpage/announcements.hpp"

#include <nlohmann/json.hpp>

#include <utility>

namespace pirsel::startpage {
namespace {

std::optional<PageState> state_named(const std::string& name) {
  if (name == "baglaniyor") return PageState::connecting;
  if (name == "basarisiz") return PageState::failed;
  if (name == "sertifika") return PageState::failed_certificate;
  if (name == "sayac") return PageState::counting_down;
  if (name == "aciliyor") return PageState::opening;
  return std::nullopt;
}

bool is_failure(std::optional<PageState> state) {
  return state == PageState::failed || state == PageState::failed_certificate;
}

// The texts follow what the page shows in each state.
std::string text_of(PageState state, const std::string& host) {
  switch (state) {
    case PageState::connecting:
      return "Bağlanılıyor…";
    case PageState::failed:
      return "Bağlantı kurulamadı. İnternet bağlantısı yok ya da " + host +
             " adresine şu an ulaşılamıyor.";
    case PageState::failed_certificate:
      return "Güvenli bağlantı kurulamadı. " + host +
             " adresinin güvenlik sertifikası doğrulanamadı. Bilgisayarınızın tarih ve saatinin "
             "doğru olduğundan emin olun; sorun sürerse sistem yöneticinize başvurun.";
    case PageState::opening:
      return "Açılıyor…";
    case PageState::counting_down:
      break;
  }
  return {};
}

}  // namespace

std::optional<StateReport> parse_state_report(std::string_view arguments_json) {
  const auto arguments = nlohmann::json::parse(arguments_json, nullptr, false);
  if (!arguments.is_object()) return std::nullopt;
  const auto name = arguments.find("durum");
  if (name == arguments.end() || !name->is_string()) return std::nullopt;
  const auto state = state_named(name->get<std::string>());
  if (!state) return std::nullopt;
  StateReport report{*state, 0};
  if (*state == PageState::counting_down) {
    const auto left = arguments.find("kalan");
    if (left == arguments.end() || !left->is_number_integer()) return std::nullopt;
    const auto seconds = left->get<long long>();
    if (seconds < 0 || seconds > 3600) return std::nullopt;
    report.seconds_left = static_cast<int>(seconds);
  }
  return report;
}

StartPageAnnouncer::StartPageAnnouncer(std::string host) : host_(std::move(host)) {}

std::optional<std::string> StartPageAnnouncer::announcement(const StateReport& report) {
  if (report.state == PageState::counting_down) {
    // A countdown belongs to the failure that started it.
    if (!is_failure(state_) || countdown_announced_) return std::nullopt;
    if (report.seconds_left <= 0 || report.seconds_left > countdown_announced_from) {
      return std::nullopt;
    }
    countdown_announced_ = true;
    return std::to_string(report.seconds_left) + " saniye sonra yeniden denenecek.";
  }
  if (state_ == report.state) return std::nullopt;
  state_ = report.state;
  countdown_announced_ = false;
  return text_of(report.state, host_);
}

}  // namespace pirsel::startpage
