// The script that tells the panel page how a download ended, per call.
#include "measure.hpp"
#include "panel/downloads.hpp"

#include <filesystem>
#include <optional>

int main() {
  using pirsel::bench::keep;
  using pirsel::bench::measure;
  const std::optional<std::filesystem::path> saved =
      std::filesystem::path("/home/kullanici/İndirilenler/aylık-rapor (2).pdf");
  measure("notification_script(finished)",
          [&] { keep(pirsel::panel::notification_script(saved, true)); });
  measure("notification_script(failed)",
          [&] { keep(pirsel::panel::notification_script(std::nullopt, false)); });
  return 0;
}
