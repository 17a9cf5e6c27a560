#include "signing.hpp"
#include "update/minisign.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sodium.h>

#include <sstream>
#include <vector>

namespace pirsel::update {
namespace {

using testing::base64;
using testing::MinisignKey;
using testing::ScratchDir;
using ::testing::HasSubstr;

std::string decoded(const std::string& text) {
  std::string bytes(text.size(), '\0');
  std::size_t length = 0;
  EXPECT_EQ(sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(),
                              text.data(), text.size(), nullptr, &length, nullptr,
                              sodium_base64_VARIANT_ORIGINAL),
            0);
  bytes.resize(length);
  return bytes;
}

std::string replace_line(const std::string& file, std::size_t index, const std::string& line) {
  std::vector<std::string> lines;
  std::stringstream in(file);
  for (std::string each; std::getline(in, each);) lines.push_back(each);
  lines.at(index) = line;
  std::string out;
  for (const auto& each : lines) out += each + "\n";
  return out;
}

std::string line_of(const std::string& file, std::size_t index) {
  std::stringstream in(file);
  std::string line;
  for (std::size_t i = 0; i <= index; ++i) std::getline(in, line);
  return line;
}

std::string signature_line(const std::string& file) { return line_of(file, 1); }

// `file` with its signature line's key id replaced by the one in `donor`.
std::string with_key_id_of(const std::string& file, const std::string& donor) {
  std::string line = decoded(signature_line(file));
  line.replace(2, 8, decoded(signature_line(donor)).substr(2, 8));
  return replace_line(file, 1, base64(line));
}

class MinisignTest : public ::testing::TestWithParam<bool> {
 protected:
  bool legacy() const { return GetParam(); }
  ScratchDir dir;
  MinisignKey key{dir, "first"};
  MinisignKey other{dir, "second"};
  std::string package = std::string("MZ") + std::string(100000, '\x5a') + "end";
};

TEST_P(MinisignTest, TheToolsSignatureVerifiesWithItsAlgorithm) {
  const std::string signature = key.sign(package, legacy());
  const auto parsed = decode_signature(signature);
  ASSERT_TRUE(parsed.ok()) << parsed.error().text;
  EXPECT_EQ(parsed.value().prehashed, !legacy());
  EXPECT_EQ(parsed.value().trusted_comment, "timestamp:1 file:package");
  const auto verified = verify_package(key.public_key(), signature, package);
  EXPECT_TRUE(verified.ok()) << verified.error().text;
}

TEST_P(MinisignTest, EveryTamperingFails) {
  const std::string signature = key.sign(package, legacy());
  const std::string file = decoded(signature);
  std::string flipped = package;
  flipped[flipped.size() / 2] ^= 0x01;
  const std::string forged_comment = base64(replace_line(file, 2, "trusted comment: timestamp:2 file:package"));
  const std::string other_signature = other.sign(package, legacy());
  // A signature by another key that claims the right key id still fails on
  // the signature itself.
  const std::string other_file = decoded(other_signature);

  struct Case {
    const char* name;
    std::string public_key;
    std::string signature;
    std::string data;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"another key", key.public_key(), other_signature, package,
       "the package was signed with key"},
      {"another key with this key's id", key.public_key(),
       base64(with_key_id_of(other_file, file)), package,
       "signature verification failed: the package"},
      {"one flipped byte of the package", key.public_key(), signature, flipped,
       "signature verification failed: the package"},
      {"an edited trusted comment", key.public_key(), forged_comment, package,
       "signature verification failed: the trusted comment"},
      {"a truncated signature", key.public_key(), base64(file.substr(0, file.size() / 2)),
       package, "invalid signature"},
      {"a truncated signature line", key.public_key(),
       base64(replace_line(file, 1, signature_line(file).substr(0, 60))), package,
       "invalid signature"},
      {"a signature that is not base64", key.public_key(), "not*base64!", package,
       "failed to decode signature"},
      {"a signature line that is not base64", key.public_key(),
       base64(replace_line(file, 1, "***")), package, "failed to decode signature"},
      {"a public key that is not base64", "%%%", signature, package, "failed to decode public key"},
  };
  for (const auto& row : cases) {
    SCOPED_TRACE(row.name);
    const auto verified = verify_package(row.public_key, row.signature, row.data);
    ASSERT_FALSE(verified.ok());
    EXPECT_THAT(verified.error().text, HasSubstr(row.error));
  }
}

INSTANTIATE_TEST_SUITE_P(Update, MinisignTest, ::testing::Bool(),
                         [](const auto& row) { return row.param ? "Legacy" : "Prehashed"; });

}  // namespace
}  // namespace pirsel::update
