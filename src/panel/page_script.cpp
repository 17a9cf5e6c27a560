/*
 * Fills the shipped script by running one text through three passes in turn, so a value put in by
 * an earlier pass is still searched by the later ones.
 */
#include "panel/page_script.hpp"

namespace pirsel::panel {
namespace {

void replace_all(std::string& text, std::string_view placeholder, std::string_view value) {
  std::size_t at = 0;
  while ((at = text.find(placeholder, at)) != std::string::npos) {
    text.replace(at, placeholder.size(), value);
    // Going on behind the inserted value keeps a value that contains its own placeholder from
    // being replaced again without end.
    at += value.size();
  }
}

}  // namespace

std::string fill_placeholders(std::string text, std::string_view host, std::string_view version,
                              std::string_view reload_key) {
  replace_all(text, "__HOST__", host);
  replace_all(text, "__SURUM__", version);
  replace_all(text, "__YENILE_TUSU__", reload_key);
  return text;
}

std::string fill_page_script(std::string_view host, std::string_view version,
                             std::string_view reload_key) {
  return fill_placeholders(std::string(page_script_template()), host, version, reload_key);
}

}  // namespace pirsel::panel
