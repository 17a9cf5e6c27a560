#include "checks.hpp"

#include "update/minisign.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace pirsel::fuzz {
namespace {

namespace fs = std::filesystem;
using update::MinisignPublicKey;
using update::MinisignSignature;

// The message every signature is checked over; the files in genuine/ are
// what `minisign -S` (both algorithms) made of it with the test signing key.
constexpr std::string_view message = "Pirsel paketi\n";

std::string read_file(const fs::path& path) {
  std::ifstream stream(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
}

MinisignPublicKey key_from(const fs::path& path) {
  auto key = update::parse_public_key_file(read_file(path));
  if (!key) {
    std::fprintf(stderr, "cannot read the key %s: %s\n", path.c_str(), key.error().text.c_str());
    std::abort();
  }
  return key.value();
}

struct Keys {
  // The key the genuine signatures were made with.
  MinisignPublicKey signer;
  // A key that signed nothing here.
  MinisignPublicKey stranger;
  std::vector<MinisignSignature> genuine;
};

const Keys& keys() {
  static const Keys loaded = [] {
    const fs::path folder = fs::path(PIRSEL_FUZZ_DIR) / "minisign";
    Keys keys{key_from(fs::path(PIRSEL_FUZZ_DIR) / "../fixtures/update-signing/dev.pub"),
              key_from(folder / "stranger.pub"), {}};
    for (const auto& entry : fs::directory_iterator(folder / "genuine")) {
      auto signature = update::parse_signature_file(read_file(entry.path()));
      if (!signature || !update::verify_minisign(keys.signer, signature.value(), message)) {
        std::fprintf(stderr, "not a genuine signature: %s\n", entry.path().c_str());
        std::abort();
      }
      keys.genuine.push_back(signature.value());
    }
    return keys;
  }();
  return loaded;
}

bool same(const MinisignSignature& a, const MinisignSignature& b) {
  return a.prehashed == b.prehashed && a.key_id == b.key_id && a.signature == b.signature &&
         a.trusted_comment == b.trusted_comment && a.global_signature == b.global_signature;
}

// A signature verifies only when the signing key made it: with that key only
// the genuine ones, with any other key (even under the signer's key id) none.
std::string check_signature(const MinisignSignature& signature) {
  const Keys& known = keys();
  if (update::verify_minisign(known.signer, signature, message)) {
    const bool genuine = std::any_of(known.genuine.begin(), known.genuine.end(),
                                     [&](const auto& made) { return same(made, signature); });
    if (!genuine) return "a signature the key never made verifies";
  }
  MinisignPublicKey stranger = known.stranger;
  stranger.key_id = signature.key_id;
  if (update::verify_minisign(stranger, signature, message)) {
    return "a signature verifies with a key that did not make it";
  }
  if (update::verify_minisign(known.signer, signature, std::string(message) + "x")) {
    return "a signature verifies over a message it was not made for";
  }
  return {};
}

// A key read from the input verifies the genuine signatures only when it is
// the signing key.
std::string check_key(const MinisignPublicKey& key) {
  const Keys& known = keys();
  for (const auto& signature : known.genuine) {
    if (update::verify_minisign(key, signature, message) && key.key != known.signer.key) {
      return "a genuine signature verifies with another key";
    }
  }
  return {};
}

}  // namespace

std::string check_minisign(std::string_view input) {
  for (const auto& signature : {update::parse_signature_file(input), update::decode_signature(input)}) {
    if (!signature) continue;
    if (auto broken = check_signature(signature.value()); !broken.empty()) return broken;
  }
  for (const auto& key : {update::parse_public_key_file(input), update::decode_public_key(input)}) {
    if (!key) continue;
    if (auto broken = check_key(key.value()); !broken.empty()) return broken;
  }
  return {};
}

}  // namespace pirsel::fuzz
