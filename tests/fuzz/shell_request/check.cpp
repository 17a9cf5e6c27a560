#include "checks.hpp"

#include "panel/script_literal.hpp"
#include "panel/shell_request.hpp"

#include <optional>

namespace pirsel::fuzz {
namespace {

// Reads a script literal that must be in exactly the shell's form: quotes
// around it, the two escaped marks, the five short escapes, \u00 with two
// lower-case hexadecimal digits for the other control characters, every other
// byte as it is. None when any byte strays from that form.
std::optional<std::string> decode_literal(std::string_view literal) {
  if (literal.size() < 2 || literal.front() != '"' || literal.back() != '"') return std::nullopt;
  const std::string_view body = literal.substr(1, literal.size() - 2);
  static constexpr std::string_view hex = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto byte = static_cast<unsigned char>(body[i]);
    if (byte == '"' || byte < 0x20) return std::nullopt;
    if (byte != '\\') {
      text += body[i];
      continue;
    }
    if (++i == body.size()) return std::nullopt;
    switch (body[i]) {
      case '"': text += '"'; break;
      case '\\': text += '\\'; break;
      case 'b': text += '\b'; break;
      case 't': text += '\t'; break;
      case 'n': text += '\n'; break;
      case 'f': text += '\f'; break;
      case 'r': text += '\r'; break;
      case 'u': {
        if (body.substr(i + 1, 2) != "00" || i + 4 >= body.size()) return std::nullopt;
        const auto high = hex.find(body[i + 3]);
        const auto low = hex.find(body[i + 4]);
        if (high == std::string_view::npos || low == std::string_view::npos) return std::nullopt;
        const auto value = static_cast<char>(high * 16 + low);
        // A control character with a short escape must use it.
        if (value >= 0x20 || std::string_view("\b\t\n\f\r").find(value) != std::string_view::npos) {
          return std::nullopt;
        }
        text += value;
        i += 4;
        break;
      }
      default: return std::nullopt;
    }
  }
  return text;
}

std::string check_literal(std::string_view text) {
  const auto decoded = decode_literal(panel::script_literal(text));
  if (!decoded) return "the script literal is not in the shell's JSON form";
  if (*decoded != text) return "the script literal does not read back as its text";
  return {};
}

// The title must be the prefix, the command, then nothing, "|" + stamp, or
// "|" + stamp + "|", then the saved title, with no vertical line in the
// command or the stamp.
std::string check_reading(std::string_view title, const panel::ShellRequest& request) {
  const std::string_view prefix = panel::shell_request_prefix;
  const std::string_view rest = title.substr(prefix.size());
  const std::string& saved = request.saved_title;
  if (request.command.find('|') != std::string::npos) return "the command holds a vertical line";
  if (!rest.starts_with(request.command)) return "the command is not where the request starts";
  if (!rest.ends_with(saved) || request.command.size() + saved.size() > rest.size()) {
    return "the saved title is not the end of the request";
  }
  const std::string_view middle = rest.substr(
      request.command.size(), rest.size() - request.command.size() - saved.size());
  if (middle.empty()) return saved.empty() ? "" : "a saved title was read without a stamp";
  if (middle.front() != '|') return "the command does not end at a vertical line";
  const std::string_view stamp = middle.substr(1);
  const auto bar = stamp.find('|');
  if (bar == std::string_view::npos) {
    return saved.empty() ? "" : "a saved title was read without a second vertical line";
  }
  if (bar + 1 != stamp.size()) return "the saved title does not start after the second vertical line";
  return {};
}

std::string check_restore(std::string_view saved) {
  const std::string script = panel::restore_title_script(saved);
  constexpr std::string_view head = "document.title = ";
  if (!script.starts_with(head) || !script.ends_with(";")) return "the restore script's form";
  const auto put_back =
      decode_literal(std::string_view(script).substr(head.size(), script.size() - head.size() - 1));
  if (!put_back || *put_back != saved) return "the restored title differs from the saved one";
  return {};
}

}  // namespace

std::string check_shell_request(std::string_view input) {
  if (auto broken = check_literal(input); !broken.empty()) return broken;
  const auto request = panel::parse_shell_request(input);
  if (request.has_value() != input.starts_with(panel::shell_request_prefix)) {
    return "a title without the prefix was read as a request, or one with it was not";
  }
  if (!request) return {};
  if (auto broken = check_reading(input, *request); !broken.empty()) return broken;
  return check_restore(request->saved_title);
}

}  // namespace pirsel::fuzz
