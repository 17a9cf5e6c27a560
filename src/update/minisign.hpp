#pragma once

#include "platform/result.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace pirsel::update {

// A minisign public key: the line after the untrusted comment decodes to
// "Ed", the 8-byte key id and the 32-byte Ed25519 key.
struct MinisignPublicKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> key{};
};

// A minisign signature file: untrusted comment, signature line ("ED" for a
// signature of the BLAKE2b-512 hash of the data, "Ed" for one over the raw
// data; key id; 64-byte signature), trusted comment, and the global
// signature over the signature bytes followed by the trusted comment.
struct MinisignSignature {
  bool prehashed = true;
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

Result<MinisignPublicKey> parse_public_key_file(std::string_view text);
Result<MinisignSignature> parse_signature_file(std::string_view text);

// The updater's forms: base64 of the whole key file and of the whole
// signature file.
Result<MinisignPublicKey> decode_public_key(std::string_view base64);
Result<MinisignSignature> decode_signature(std::string_view base64);

Status verify_minisign(const MinisignPublicKey& key, const MinisignSignature& signature,
                       std::string_view data);

// Decodes both and verifies the whole package.
Status verify_package(std::string_view pubkey_base64, std::string_view signature_base64,
                      std::string_view data);

}  // namespace pirsel::update
