// pirsel-release-check: the maker's check of a release with the updater's
// own reader, verifier and transfer. tools/publish runs it on a release
// before writing it out, and on what the server hands out after upload.
//
//   pirsel-release-check --pubkey KEY --base URL --manifest FILE
//                        --package KEY=FILE... [--live FILE|URL]
//   pirsel-release-check --pubkey KEY --verify MANIFEST-URL [--base URL]
//                        [--live FILE|URL]
//   pirsel-release-check --debian-key PACKAGE.deb
//
// KEY is base64 of the minisign public key file, as the build settings
// carry it. Without --base, --verify takes the manifest's own folder.
// --debian-key prints the key a Debian package is published under.
// Exits 0 when every check passes, 1 with the reason when one fails, 2 on
// a wrong command line.
#include "platform/child_process.hpp"
#include "update/debian_package.hpp"
#include "update/http.hpp"
#include "update/package.hpp"
#include "update/release_check.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <string>
#include <optional>
#include <set>

namespace {

namespace fs = std::filesystem;
using namespace pirsel;
using namespace pirsel::update;

constexpr int refused = 1;
constexpr int usage_error = 2;

struct Options {
  std::string pubkey;
  std::string base;
  std::string manifest_file;
  std::string verify_url;
  std::string live;
  std::map<std::string, fs::path> packages;
};

Result<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return make_error("cannot read " + path.string());
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) return make_error("cannot read " + path.string());
  return bytes;
}

// A GET through the updater's own transfer, which answers every status;
// here only a successful one counts.
Result<std::string> download(const std::string& url, std::string_view accept,
                             std::size_t max_body) {
  CurlHttpClient http;
  auto response = http.get(url, accept, max_body);
  if (!response) return response.error();
  if (response.value().status < 200 || response.value().status > 299) {
    return make_error("GET " + url + " answered " + status_text(response.value().status));
  }
  return std::move(response.value().body);
}

Result<ControlFields> read_control_fields(const fs::path& package) {
  return control_fields_from(platform::run_child(
      "dpkg-deb", {"--field", package.string(), "Package", "Version", "Architecture"}));
}

// Removes a temporary file however the check that needed it ends.
class TemporaryFile {
 public:
  explicit TemporaryFile(fs::path path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    std::error_code ignored;
    fs::remove(path_, ignored);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// dpkg-deb reads a package only from a file.
Result<ControlFields> control_fields_of_bytes(const std::string& bytes) {
  std::error_code failure;
  std::string pattern = (fs::temp_directory_path(failure) / "pirsel-release-XXXXXX").string();
  if (failure) return make_error("no temporary folder: " + failure.message());
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) return make_error("cannot create a temporary file in " + pattern);
  ::close(fd);
  const TemporaryFile file{fs::path(pattern)};
  std::ofstream(file.path(), std::ios::binary | std::ios::trunc) << bytes;
  return read_control_fields(file.path());
}

// Before upload: the files the maker named, by key.
class GivenFiles final : public ReleasePackages {
 public:
  explicit GivenFiles(const std::map<std::string, fs::path>& files) : files_(files) {}
  Result<std::string> package(const std::string& key, const std::string&) override {
    const auto found = files_.find(key);
    if (found == files_.end()) return make_error("no package file was given");
    return read_file(found->second);
  }
  Result<ControlFields> control_fields(const std::string& key, const std::string&) override {
    return read_control_fields(files_.at(key));
  }

 private:
  const std::map<std::string, fs::path>& files_;
};

// After upload: what the server hands out at each URL.
class ServedFiles final : public ReleasePackages {
 public:
  Result<std::string> package(const std::string&, const std::string& url) override {
    return download(url, "application/octet-stream", max_package_bytes);
  }
  Result<ControlFields> control_fields(const std::string&, const std::string& bytes) override {
    return control_fields_of_bytes(bytes);
  }
};

Result<std::string> live_manifest(const std::string& where) {
  if (where.starts_with("https://")) {
    return download(where, "application/json", max_manifest_bytes);
  }
  return read_file(where);
}

// "https://h/masaustu/latest.json" -> "https://h/masaustu/".
std::string folder_of(const std::string& url) {
  const auto query = url.find_first_of("?#");
  const std::string path = url.substr(0, query);
  return path.substr(0, path.rfind('/') + 1);
}

Result<Options> parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return make_error(name + " needs a value");
    const std::string value = argv[++i];
    if (name == "--pubkey") {
      options.pubkey = value;
    } else if (name == "--base") {
      options.base = value;
    } else if (name == "--manifest") {
      options.manifest_file = value;
    } else if (name == "--verify") {
      options.verify_url = value;
    } else if (name == "--live") {
      options.live = value;
    } else if (name == "--package") {
      const auto equals = value.find('=');
      if (equals == std::string::npos || equals == 0) {
        return make_error("--package takes KEY=FILE, not " + value);
      }
      if (!options.packages.emplace(value.substr(0, equals), value.substr(equals + 1)).second) {
        return make_error("the package key " + value.substr(0, equals) + " is given twice");
      }
    } else {
      return make_error("unknown option " + name);
    }
  }
  if (options.pubkey.empty()) return make_error("--pubkey is required");
  if (options.verify_url.empty() == options.manifest_file.empty()) {
    return make_error("give either --manifest (with --base and --package) or --verify");
  }
  if (!options.manifest_file.empty() && (options.base.empty() || options.packages.empty())) {
    return make_error("--manifest needs --base and at least one --package");
  }
  return options;
}

int fail(const std::string& text, int code) {
  std::cerr << "pirsel-release-check: " << text << "\n";
  return code;
}

// tools/publish names a Debian package's key from its architecture with
// the same table the checks use.
int print_debian_key(const fs::path& package) {
  const auto fields = read_control_fields(package);
  if (!fields) return fail(package.string() + ": " + fields.error().text, refused);
  const auto key = debian_package_key(fields.value().architecture);
  if (!key) return fail(package.string() + ": " + key.error().text, refused);
  std::cout << key.value() << "\n";
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string_view(argv[1]) == "--debian-key") return print_debian_key(argv[2]);
  const auto options = parse_options(argc, argv);
  if (!options) return fail(options.error().text, usage_error);
  const Options& given = options.value();

  const bool verifying = !given.verify_url.empty();
  const auto manifest = verifying ? download(given.verify_url, "application/json", max_manifest_bytes)
                                  : read_file(given.manifest_file);
  if (!manifest) return fail(manifest.error().text, refused);
  std::optional<std::string> live;
  if (!given.live.empty()) {
    auto read = live_manifest(given.live);
    if (!read) return fail("the live manifest: " + read.error().text, refused);
    live = std::move(read.value());
  }
  std::set<std::string> keys;
  for (const auto& [key, file] : given.packages) keys.insert(key);
  const std::string base = given.base.empty() ? folder_of(given.verify_url) : given.base;
  const ReleaseCheckInput input{
      .manifest = manifest.value(),
      .pubkey = given.pubkey,
      .base_url = base,
      .live_manifest = live ? std::optional<std::string_view>(*live) : std::nullopt,
      .expected_keys = verifying ? std::nullopt : std::optional<std::set<std::string>>(keys)};

  GivenFiles files(given.packages);
  ServedFiles served;
  const auto checked =
      check_release(input, verifying ? static_cast<ReleasePackages&>(served) : files);
  if (!checked) return fail(checked.error().text, refused);
  for (const auto& package : checked.value().packages) {
    std::cout << (package.key.empty() ? std::string("(flat)") : package.key) << " "
              << package.url << " " << package.size << " bytes: verified\n";
  }
  std::cout << "pirsel-release-check: release " << checked.value().version << " passes every check\n";
  return EXIT_SUCCESS;
}
