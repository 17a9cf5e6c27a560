#include "config/embedded.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>

namespace pirsel::config {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string decompress(std::span<const std::uint8_t> data) {
  std::string out;
  auto* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::size_t available_in = data.size();
  const std::uint8_t* next_in = data.data();
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t buffer[4096];
    std::size_t available_out = sizeof buffer;
    std::uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS);
  EXPECT_EQ(available_in, 0u);
  return out;
}

TEST(Assets, EveryFileOfTheFrontEndFolderIsEmbeddedAndDecompressesToItsBytes) {
  std::set<std::string> on_disk;
  for (const auto& entry : fs::directory_iterator(PIRSEL_UI_DIR)) {
    if (entry.is_regular_file()) on_disk.insert("/" + entry.path().filename().string());
  }
  std::set<std::string> embedded;
  for (const auto& asset : embedded_assets()) {
    embedded.insert(std::string(asset.path));
    const auto source = fs::path(PIRSEL_UI_DIR) / asset.path.substr(1);
    EXPECT_EQ(decompress(asset.brotli), read_file(source)) << asset.path;
    EXPECT_LT(asset.brotli.size(), fs::file_size(source) + 16) << asset.path;
  }
  EXPECT_EQ(embedded, on_disk);
  for (const auto* required : {"/index.html", "/baslangic.js", "/amblem.svg"}) {
    EXPECT_TRUE(embedded.contains(required)) << required;
  }
}

TEST(Assets, CarryTheirMimeTypes) {
  const std::map<std::string, std::string> by_extension = {
      {".html", "text/html; charset=utf-8"},
      {".js", "text/javascript; charset=utf-8"},
      {".svg", "image/svg+xml"},
      {".woff2", "font/woff2"},
  };
  for (const auto& asset : embedded_assets()) {
    const auto extension = fs::path(asset.path).extension().string();
    ASSERT_TRUE(by_extension.contains(extension)) << asset.path;
    EXPECT_EQ(asset.mime_type, by_extension.at(extension)) << asset.path;
  }
}

}  // namespace
}  // namespace pirsel::config
