#include "config/semver.hpp"

#include <algorithm>
#include <charconv>

namespace pirsel::config {
namespace {

bool is_digits(std::string_view text) {
  return !text.empty() &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool is_identifier(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           c == '-';
  });
}

Result<std::uint64_t> parse_number(std::string_view text, std::string_view whole) {
  if (!is_digits(text) || (text.size() > 1 && text.front() == '0')) {
    return make_error("invalid version number in \"" + std::string(whole) + "\"");
  }
  std::uint64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc() || end != text.data() + text.size()) {
    return make_error("version number too large in \"" + std::string(whole) + "\"");
  }
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const auto next = text.find(separator, start);
    parts.push_back(text.substr(start, next - start));
    if (next == std::string_view::npos) return parts;
    start = next + 1;
  }
}

Result<std::vector<std::string>> parse_identifiers(std::string_view text, bool pre_release,
                                                   std::string_view whole) {
  std::vector<std::string> identifiers;
  for (const auto part : split(text, '.')) {
    const bool leading_zero = pre_release && is_digits(part) && part.size() > 1 && part[0] == '0';
    if (!is_identifier(part) || leading_zero) {
      return make_error("invalid identifier \"" + std::string(part) + "\" in \"" +
                        std::string(whole) + "\"");
    }
    identifiers.emplace_back(part);
  }
  return identifiers;
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  const bool a_numeric = is_digits(a);
  const bool b_numeric = is_digits(b);
  if (a_numeric && b_numeric) {
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (a_numeric != b_numeric) return a_numeric ? std::strong_ordering::less
                                                : std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

std::strong_ordering compare_identifiers(const std::vector<std::string>& a,
                                         const std::vector<std::string>& b) {
  const auto common = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < common; ++i) {
    if (const auto order = compare_identifier(a[i], b[i]); order != 0) return order;
  }
  return a.size() <=> b.size();
}

std::string join(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) {
    if (!text.empty()) text += '.';
    text += part;
  }
  return text;
}

}  // namespace

Result<SemVer> parse_semver(std::string_view text) {
  SemVer version;
  std::string_view core = text;
  if (const auto plus = core.find('+'); plus != std::string_view::npos) {
    auto build = parse_identifiers(core.substr(plus + 1), false, text);
    if (!build) return build.error();
    version.build = std::move(build.value());
    core = core.substr(0, plus);
  }
  if (const auto dash = core.find('-'); dash != std::string_view::npos) {
    auto pre = parse_identifiers(core.substr(dash + 1), true, text);
    if (!pre) return pre.error();
    version.pre_release = std::move(pre.value());
    core = core.substr(0, dash);
  }
  const auto numbers = split(core, '.');
  if (numbers.size() != 3) {
    return make_error("\"" + std::string(text) + "\" is not a major.minor.patch version");
  }
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    auto number = parse_number(numbers[i], text);
    if (!number) return number.error();
    *fields[i] = number.value();
  }
  return version;
}

std::strong_ordering compare(const SemVer& a, const SemVer& b) {
  if (const auto order = a.major <=> b.major; order != 0) return order;
  if (const auto order = a.minor <=> b.minor; order != 0) return order;
  if (const auto order = a.patch <=> b.patch; order != 0) return order;
  if (a.pre_release.empty() != b.pre_release.empty()) {
    return a.pre_release.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  }
  if (const auto order = compare_identifiers(a.pre_release, b.pre_release); order != 0) {
    return order;
  }
  return compare_identifiers(a.build, b.build);
}

std::string SemVer::to_string() const {
  std::string text =
      std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre_release.empty()) text += "-" + join(pre_release);
  if (!build.empty()) text += "+" + join(build);
  return text;
}

}  // namespace pirsel::config
