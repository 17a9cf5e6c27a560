/*
 * Encodes bytes as padded standard base64 with libsodium.
 */
#include "signing.hpp"

#include <sodium.h>

namespace pirsel::update::testing {

std::string base64(const std::string& bytes) {
  const auto variant = sodium_base64_VARIANT_ORIGINAL;
  // The length includes the terminating zero: three bytes need five characters here, and four are
  // returned.
  std::string text(sodium_base64_encoded_len(bytes.size(), variant), '\0');
  sodium_bin2base64(text.data(), text.size(),
                    reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), variant);
  text.resize(text.size() - 1);  // the terminating zero
  return text;
}

}  // namespace pirsel::update::testing
