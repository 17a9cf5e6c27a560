#pragma once

#include <string>
#include <string_view>

namespace pirsel::panel {

// The page script's offline banner. The script shows it in the page; the
// shell has a screen reader say it when the script reports that it appeared.
inline constexpr std::string_view offline_banner_text =
    "İnternet bağlantısı koptu. Bağlantı gelince devam edebilirsiniz; kaydedilmemiş bir işlem "
    "varsa yeniden deneyin.";

// The panel page script as shipped, with its placeholders __HOST__,
// __SURUM__ and __YENILE_TUSU__.
std::string_view page_script_template();

// Replaces every occurrence of each placeholder in the text, in the order
// __HOST__, __SURUM__, __YENILE_TUSU__.
std::string fill_placeholders(std::string text, std::string_view host, std::string_view version,
                              std::string_view reload_key);

// The page script ready to run: the live panel host, the version text and
// the reload-key flag ("true" or "false", a script literal).
std::string fill_page_script(std::string_view host, std::string_view version,
                             std::string_view reload_key);

}  // namespace pirsel::panel
