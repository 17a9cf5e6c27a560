#pragma once

#include "platform/result.hpp"

#include <cstddef>
#include <string>
#include <string_view>

// What the program hands the install helper on its standard input: one
// header line with the two lengths, the signature (base64 of the minisign
// signature file), then the package's bytes, then the end of the input.
//
//   "pirsel-install-update 1 <package bytes> <signature bytes>\n"
//
// Lengths are plain decimal numbers. The helper reads exactly what the
// header announces and refuses anything else, so the reader never holds
// more than the limits allow.
namespace pirsel::update {

// The largest package downloaded, and so the largest the helper accepts.
inline constexpr std::size_t max_package_bytes = 1024ull * 1024 * 1024;
// A minisign signature file is a few hundred bytes; its trusted comment
// may be longer, but never this long.
inline constexpr std::size_t max_signature_bytes = 16 * 1024;

std::string install_request_header(std::size_t package_bytes, std::size_t signature_bytes);

// Where the request is read from: answers how many bytes it put into the
// buffer, 0 at the end of the input.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual Result<std::size_t> read(char* buffer, std::size_t size) = 0;
};

// A request held in memory, handed out in pieces of at most `piece` bytes
// (as a pipe would).
class TextSource final : public ByteSource {
 public:
  explicit TextSource(std::string_view text, std::size_t piece = 65536)
      : text_(text), piece_(piece == 0 ? 1 : piece) {}
  // The text must outlive the source.
  TextSource(std::string&&, std::size_t = 0) = delete;
  Result<std::size_t> read(char* buffer, std::size_t size) override;

 private:
  std::string_view text_;
  std::size_t piece_;
};

struct InstallRequest {
  std::string signature;
  std::string package;
};

// Reads one whole request. Refuses an empty input, a header that is not
// exactly the format above, an empty or too large package or signature, a
// request cut short, and anything after the package.
Result<InstallRequest> read_install_request(ByteSource& source);

}  // namespace pirsel::update
