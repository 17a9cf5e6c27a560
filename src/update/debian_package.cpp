/*
 * Prepares the commands that inspect and install a Debian package and interprets how they ended;
 * it starts no process itself. control_fields_command pairs with control_fields_from, and
 * apt_install_command with apt_install_result. check_control_fields belongs between the two pairs,
 * and the caller has to keep that order, since nothing here enforces it.
 */
#include "update/debian_package.hpp"

#include <vector>

namespace pirsel::update {
namespace {

// The views point into `text` and are valid only as long as its characters. "a\r\n\nb\n" gives
// "a", "" and "b": an empty line in the middle is kept, a final line end adds none.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

}  // namespace

bool is_debian_archive(std::string_view bytes) {
  // "!<arch>\n", then the first member's 60-byte header, whose name field
  // (16 bytes, space padded; GNU ar may end it with a slash) comes first.
  constexpr std::string_view magic = "!<arch>\n";
  constexpr std::string_view member = "debian-binary";
  // Eight bytes of magic and sixteen of name: anything under 24 bytes is refused before the name
  // is cut out.
  if (!bytes.starts_with(magic) || bytes.size() < magic.size() + 16) return false;
  const std::string_view name = bytes.substr(magic.size(), 16);
  if (!name.starts_with(member)) return false;
  // The member name takes 13 of the 16 bytes. Of the three left, all spaces or a slash and two
  // spaces pass; "2" and two spaces do not.
  const std::string_view rest = name.substr(member.size());
  return trimmed(rest.starts_with('/') ? rest.substr(1) : rest).empty();
}

std::string debian_file_name(std::string_view version, std::string_view architecture) {
  return std::string(debian_package_name) + "_" + std::string(version) + "_" +
         std::string(architecture) + ".deb";
}

InstallerCommand control_fields_command(const std::filesystem::path& package) {
  return {.program = "/usr/bin/dpkg-deb",
          .arguments = {"--field", package.string(), "Package", "Version", "Architecture"}};
}

Result<ControlFields> parse_control_fields(std::string_view output) {
  ControlFields fields;
  bool has_package = false;
  bool has_version = false;
  bool has_architecture = false;
  for (const auto line : lines_of(output)) {
    const auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    const auto name = line.substr(0, colon);
    // Only the first colon separates, so a version with an epoch stays whole: "Version: 1:2.0"
    // gives "1:2.0".
    const auto value = trimmed(line.substr(colon + 1));
    if (name == "Package") {
      fields.package = value;
      has_package = true;
    } else if (name == "Version") {
      fields.version = value;
      has_version = true;
    } else if (name == "Architecture") {
      fields.architecture = value;
      has_architecture = true;
    }
  }
  // The flags tell whether a field was present, not whether it had a value; an empty one passes
  // here and is left to check_control_fields.
  if (!has_package || !has_version || !has_architecture) {
    return make_error("Package, Version ve Architecture alanları yok");
  }
  return fields;
}

Result<ControlFields> control_fields_from(const Result<platform::ChildExit>& ran) {
  if (!ran) return make_error("dpkg-deb başlatılamadı: " + ran.error().text);
  const auto& exit = ran.value();
  if (exit.program_missing) return make_error("dpkg-deb bulunamadı");
  if (exit.code != 0) return make_error(last_error_line(exit.output));
  return parse_control_fields(exit.output);
}

Status check_control_fields(const ControlFields& fields, std::string_view offered_version,
                            std::string_view architecture) {
  // Compared character for character, not by Debian's version ordering: an offer of 1.2.0 does not
  // match a package of 1.2.0-1.
  if (fields.package == debian_package_name && fields.version == offered_version &&
      fields.architecture == architecture) {
    return {};
  }
  return make_error(fields.package + " " + fields.version + " " + fields.architecture);
}

InstallerCommand apt_install_command(const std::filesystem::path& package) {
  // apt-get takes an argument for a file only if it contains a slash, so `package` needs a
  // directory part; a bare file name would be looked up as a package name.
  return {.program = "/usr/bin/apt-get",
          .arguments = {"install", "--yes", "-o", "DPkg::Lock::Timeout=300", package.string()}};
}

std::string last_error_line(std::string_view output) {
  std::string_view found;
  for (const auto line : lines_of(output)) {
    const auto text = trimmed(line);
    // An "E:" line replaces whatever was found, other text only replaces other text. "E: a"
    // followed by "done" gives "E: a"; "x" followed by "done" gives "done".
    if (text.starts_with("E:")) {
      found = text;
    } else if (!text.empty() && (found.empty() || !found.starts_with("E:"))) {
      found = text;
    }
  }
  return std::string(found);
}

Status apt_install_result(const Result<platform::ChildExit>& ran) {
  if (!ran) return make_error("apt-get başlatılamadı: " + ran.error().text);
  const auto& exit = ran.value();
  if (exit.program_missing) return make_error("apt-get bulunamadı.");
  if (exit.code == 0) return {};
  std::string text = "apt-get çıkış kodu " + std::to_string(exit.code);
  // Without any output the message ends after the exit code, with no dangling colon.
  if (const auto line = last_error_line(exit.output); !line.empty()) text += ": " + line;
  return make_error(std::move(text));
}

}  // namespace pirsel::update
