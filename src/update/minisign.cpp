#include "update/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <optional>
#include <vector>

namespace pirsel::update {
namespace {

constexpr std::string_view untrusted_prefix = "untrusted comment: ";
constexpr std::string_view trusted_prefix = "trusted comment: ";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string decoded(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(decoded.data()), decoded.size(),
                        text.data(), text.size(), nullptr, &length, &end,
                        sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size()) {
    return std::nullopt;
  }
  decoded.resize(length);
  return decoded;
}

// The file's lines without their line ends; a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    auto line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  std::copy_n(reinterpret_cast<const std::uint8_t*>(from.data()), N, to.begin());
}

const unsigned char* bytes(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

std::string hex_key_id(const std::array<std::uint8_t, 8>& id) {
  // minisign prints the id as a little-endian number.
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string text;
  for (auto byte = id.rbegin(); byte != id.rend(); ++byte) {
    text += digits[*byte >> 4];
    text += digits[*byte & 0xF];
  }
  return text;
}

}  // namespace

Result<MinisignPublicKey> parse_public_key_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 2 || !lines[0].starts_with(untrusted_prefix)) {
    return make_error("invalid public key: expected an untrusted comment and a key line");
  }
  const auto decoded = base64_decode(lines[1]);
  if (!decoded) return make_error("failed to decode public key: the key line is not valid base64");
  if (decoded->size() != 42 || decoded->substr(0, 2) != "Ed") {
    return make_error("invalid public key: not an Ed25519 minisign key");
  }
  MinisignPublicKey key;
  copy_bytes(key.key_id, std::string_view(*decoded).substr(2, 8));
  copy_bytes(key.key, std::string_view(*decoded).substr(10, 32));
  return key;
}

Result<MinisignSignature> parse_signature_file(std::string_view text) {
  const auto lines = lines_of(text);
  if (lines.size() < 4 || !lines[0].starts_with(untrusted_prefix) ||
      !lines[2].starts_with(trusted_prefix)) {
    return make_error(
        "invalid signature: expected an untrusted comment, a signature, a trusted comment and a "
        "global signature");
  }
  const auto signature = base64_decode(lines[1]);
  const auto global = base64_decode(lines[3]);
  if (!signature || !global) {
    return make_error("failed to decode signature: a signature line is not valid base64");
  }
  if (signature->size() != 74 || global->size() != 64) {
    return make_error("invalid signature: wrong length");
  }
  MinisignSignature parsed;
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  if (algorithm == "ED") {
    parsed.prehashed = true;
  } else if (algorithm == "Ed") {
    parsed.prehashed = false;
  } else {
    return make_error("invalid signature: unknown signature algorithm");
  }
  copy_bytes(parsed.key_id, std::string_view(*signature).substr(2, 8));
  copy_bytes(parsed.signature, std::string_view(*signature).substr(10, 64));
  parsed.trusted_comment = std::string(lines[2].substr(trusted_prefix.size()));
  copy_bytes(parsed.global_signature, *global);
  return parsed;
}

Result<MinisignPublicKey> decode_public_key(std::string_view base64) {
  const auto file = base64_decode(base64);
  if (!file) return make_error("failed to decode public key: the key is not valid base64");
  return parse_public_key_file(*file);
}

Result<MinisignSignature> decode_signature(std::string_view base64) {
  const auto file = base64_decode(base64);
  if (!file) return make_error("failed to decode signature: the signature is not valid base64");
  return parse_signature_file(*file);
}

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data) {
  if (!sodium_ready()) return make_error("signature check failed: libsodium did not start");
  if (signature.key_id != key.key_id) {
    return make_error("the package was signed with key " + hex_key_id(signature.key_id) +
                      ", not with the updater's key " + hex_key_id(key.key_id));
  }
  int verified = -1;
  if (signature.prehashed) {
    std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
    crypto_generichash(hash.data(), hash.size(), bytes(data), data.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash.data(), hash.size(),
                                           key.key.data());
  } else {
    verified = crypto_sign_verify_detached(signature.signature.data(), bytes(data), data.size(),
                                           key.key.data());
  }
  if (verified != 0) return make_error("signature verification failed: the package does not match its signature");

  std::string global_message(signature.signature.begin(), signature.signature.end());
  global_message += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(), bytes(global_message),
                                  global_message.size(), key.key.data()) != 0) {
    return make_error("signature verification failed: the trusted comment does not match its signature");
  }
  return {};
}

Status verify_package(std::string_view pubkey_base64, std::string_view signature_base64,
                      std::string_view data) {
  const auto key = decode_public_key(pubkey_base64);
  if (!key) return key.error();
  const auto signature = decode_signature(signature_base64);
  if (!signature) return signature.error();
  return verify_minisign(key.value(), signature.value(), data);
}

}  // namespace pirsel::update
