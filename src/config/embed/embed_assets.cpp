// Build-time tool: writes a C++ source file that carries the start page's
// files, each compressed with Brotli, and the default window icon as raw
// RGBA pixels.
//
//   pirsel_embed_assets <output.cpp> <icon.png> <asset-file>...
//
// Every asset is served from the origin root under its file name; its MIME
// type follows from its extension, and an extension without one stops the
// build, so a new kind of file is never served with a guessed type.

#include <brotli/encode.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr int icon_size = 32;

struct MimeType {
  std::string_view extension;
  std::string_view type;
};

constexpr MimeType mime_types[] = {
    {".html", "text/html; charset=utf-8"},
    {".js", "text/javascript; charset=utf-8"},
    {".svg", "image/svg+xml"},
    {".woff2", "font/woff2"},
};

[[noreturn]] void fail(const std::string& text) {
  std::cerr << "pirsel_embed_assets: " << text << '\n';
  std::exit(1);
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string_view mime_type_of(const fs::path& path) {
  const auto extension = path.extension().string();
  for (const auto& known : mime_types) {
    if (known.extension == extension) return known.type;
  }
  fail("no MIME type known for " + path.string());
}

std::vector<std::uint8_t> compress(const std::vector<std::uint8_t>& data, const fs::path& path) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(data.size()) + 64);
  std::size_t out_size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             data.size(), data.data(), &out_size, out.data())) {
    fail("cannot compress " + path.string());
  }
  out.resize(out_size);
  return out;
}

// Decodes the icon into 8-bit RGBA rows with no padding between them.
std::vector<std::uint8_t> icon_pixels(const fs::path& path) {
  GError* error = nullptr;
  GdkPixbuf* loaded = gdk_pixbuf_new_from_file(path.c_str(), &error);
  if (loaded == nullptr) {
    const std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    fail("cannot decode " + path.string() + ": " + text);
  }
  GdkPixbuf* pixbuf = gdk_pixbuf_add_alpha(loaded, FALSE, 0, 0, 0);
  g_object_unref(loaded);
  if (gdk_pixbuf_get_width(pixbuf) != icon_size || gdk_pixbuf_get_height(pixbuf) != icon_size ||
      gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || gdk_pixbuf_get_n_channels(pixbuf) != 4) {
    g_object_unref(pixbuf);
    fail(path.string() + " is not a 32 x 32 image with 8-bit channels");
  }
  const auto* pixels = gdk_pixbuf_read_pixels(pixbuf);
  const auto stride = static_cast<std::size_t>(gdk_pixbuf_get_rowstride(pixbuf));
  std::vector<std::uint8_t> rgba;
  for (std::size_t row = 0; row < icon_size; ++row) {
    rgba.insert(rgba.end(), pixels + row * stride, pixels + row * stride + icon_size * 4);
  }
  g_object_unref(pixbuf);
  return rgba;
}

void write_array(std::ostream& out, const std::string& name, const std::vector<std::uint8_t>& data) {
  out << "constexpr std::uint8_t " << name << "[] = {";
  for (std::size_t i = 0; i < data.size(); ++i) {
    out << (i % 20 == 0 ? "\n    " : " ") << static_cast<unsigned>(data[i]) << ',';
  }
  out << "\n};\n\n";
}

std::string string_literal(std::string_view text) {
  std::string literal = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') literal += '\\';
    literal += c;
  }
  return literal + '"';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) fail("usage: pirsel_embed_assets <output.cpp> <icon.png> <asset-file>...");
  const fs::path output = argv[1];

  std::ostringstream out;
  out << "// Generated at build time by pirsel_embed_assets; do not edit.\n"
      << "#include \"config/embedded.hpp\"\n\n#include <array>\n#include <cstdint>\n\n"
      << "namespace pirsel::config {\nnamespace {\n\n";
  write_array(out, "icon_rgba", icon_pixels(argv[2]));

  std::ostringstream table;
  const int asset_count = argc - 3;
  for (int i = 0; i < asset_count; ++i) {
    const fs::path file = argv[3 + i];
    const auto name = "asset_" + std::to_string(i);
    write_array(out, name, compress(read_file(file), file));
    table << "    platform::Asset{" << string_literal("/" + file.filename().string()) << ", "
          << string_literal(mime_type_of(file)) << ", " << name << "},\n";
  }
  out << "constexpr std::array<platform::Asset, " << asset_count << "> asset_table = {\n"
      << table.str() << "};\n\n}  // namespace\n\n"
      << "std::span<const platform::Asset> embedded_assets() { return asset_table; }\n\n"
      << "platform::Icon embedded_icon() { return {" << icon_size << ", " << icon_size
      << ", icon_rgba}; }\n\n}  // namespace pirsel::config\n";

  // Rewriting an unchanged file would rebuild everything that depends on it.
  const auto text = out.str();
  std::ifstream previous(output, std::ios::binary);
  if (previous && std::string(std::istreambuf_iterator<char>(previous), {}) == text) return 0;
  previous.close();
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  file << text;
  if (!file.flush()) fail("cannot write " + output.string());
  return 0;
}
