#include "update/install_request.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>

namespace pirsel::update {
namespace {

constexpr std::string_view magic = "pirsel-install-update 1 ";
// The magic, two numbers of at most 19 digits, a space and the line end.
constexpr std::size_t max_header_bytes = 64;

// A length as the header writes it: digits only, no sign, no leading zero.
std::optional<std::size_t> parse_length(std::string_view text) {
  if (text.empty() || text.size() > 19) return std::nullopt;
  if (text.size() > 1 && text.front() == '0') return std::nullopt;
  std::size_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::size_t>(c - '0');
  }
  return value;
}

struct Lengths {
  std::size_t package = 0;
  std::size_t signature = 0;
};

Result<Lengths> parse_header(std::string_view line) {
  const Error broken{"Girdinin başlığı bozuk."};
  if (!line.starts_with(magic)) return broken;
  line.remove_prefix(magic.size());
  const auto space = line.find(' ');
  if (space == std::string_view::npos) return broken;
  const auto package = parse_length(line.substr(0, space));
  const auto signature = parse_length(line.substr(space + 1));
  if (!package || !signature) return broken;
  if (*package == 0) return make_error("Paket boş.");
  if (*package > max_package_bytes) {
    return make_error("Paket çok büyük (en çok " + std::to_string(max_package_bytes) + " bayt).");
  }
  if (*signature == 0) return make_error("İmza boş.");
  if (*signature > max_signature_bytes) {
    return make_error("İmza çok büyük (en çok " + std::to_string(max_signature_bytes) + " bayt).");
  }
  return Lengths{*package, *signature};
}

// Reads up to the line end, one byte at a time so that nothing after it is
// taken; the line is short and read once.
Result<std::string> read_header_line(ByteSource& source) {
  std::string line;
  while (line.size() < max_header_bytes) {
    char c = 0;
    const auto got = source.read(&c, 1);
    if (!got) return make_error("Girdi okunamadı: " + got.error().text);
    if (got.value() == 0) {
      if (line.empty()) return make_error("Girdi boş.");
      return make_error("Girdinin başlığı bozuk.");
    }
    if (c == '\n') return line;
    line += c;
  }
  return make_error("Girdinin başlığı bozuk.");
}

// Grows with what arrives rather than with what the header announced, so
// a request that lies about its length costs no memory it did not send.
Result<std::string> read_exactly(ByteSource& source, std::size_t size, std::string_view what) {
  std::string bytes;
  std::array<char, 65536> buffer{};
  while (bytes.size() < size) {
    const auto got = source.read(buffer.data(), std::min(buffer.size(), size - bytes.size()));
    if (!got) return make_error("Girdi okunamadı: " + got.error().text);
    if (got.value() == 0) return make_error("Girdi eksik: " + std::string(what) + " kesik.");
    bytes.append(buffer.data(), got.value());
  }
  return bytes;
}

}  // namespace

std::string install_request_header(std::size_t package_bytes, std::size_t signature_bytes) {
  return std::string(magic) + std::to_string(package_bytes) + " " +
         std::to_string(signature_bytes) + "\n";
}

Result<std::size_t> TextSource::read(char* buffer, std::size_t size) {
  const std::size_t count = std::min({size, piece_, text_.size()});
  std::memcpy(buffer, text_.data(), count);
  text_.remove_prefix(count);
  return count;
}

Result<InstallRequest> read_install_request(ByteSource& source) {
  const auto line = read_header_line(source);
  if (!line) return line.error();
  const auto lengths = parse_header(line.value());
  if (!lengths) return lengths.error();
  auto signature = read_exactly(source, lengths.value().signature, "imza");
  if (!signature) return signature.error();
  auto package = read_exactly(source, lengths.value().package, "paket");
  if (!package) return package.error();
  char extra = 0;
  const auto after = source.read(&extra, 1);
  if (!after) return make_error("Girdi okunamadı: " + after.error().text);
  if (after.value() != 0) return make_error("Girdide paketten sonra fazla veri var.");
  return InstallRequest{std::move(signature.value()), std::move(package.value())};
}

}  // namespace pirsel::update
