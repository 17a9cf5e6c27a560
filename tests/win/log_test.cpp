// The Windows build's own log writer: the same lines as the spdlog one of
// the Linux build, which the end-to-end tests read.
#include "platform/log.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace pirsel::log {
namespace {

// Everything written to standard error while `write` runs.
template <class Write>
std::string captured_stderr(Write write) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "pirsel-log-test.txt";
  // Pushes out text already buffered, so it reaches the real standard error and not the file.
  std::fflush(stderr);
  const int saved = _dup(_fileno(stderr));
  // Binary mode keeps "\n" as one byte, so the captured text can be compared exactly; truncation
  // drops what an earlier run left.
  const int target = _wopen(file.c_str(), _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, 0600);
  _dup2(target, _fileno(stderr));
  _close(target);
  write();
  std::fflush(stderr);
  // Restoring the saved descriptor also closes the last one open on the file, which has to happen
  // before the file is removed.
  _dup2(saved, _fileno(stderr));
  _close(saved);
  std::ifstream in(file, std::ios::binary);
  std::string text(std::istreambuf_iterator<char>(in), {});
  in.close();
  std::filesystem::remove(file);
  return text;
}

// One record per level, lowest first, with non-ASCII text so that the encoding is checked too.
void write_one_of_each() {
  debug("ayıklama");
  info("sistem tarayıcısında açıldı: https://örnek.test/");
  warn("bağlantı açılamadı");
  error("hata");
}

TEST(WindowsLog, WritesNothingUnlessPirselLogNamesALevel) {
  // On Windows an empty value removes the variable, so this is the unset case; "verbose" below is
  // the unknown-name case.
  _putenv_s("PIRSEL_LOG", "");
  configure_from_environment();
  EXPECT_EQ(captured_stderr(write_one_of_each), "");
  _putenv_s("PIRSEL_LOG", "verbose");
  configure_from_environment();
  EXPECT_EQ(captured_stderr(write_one_of_each), "");
}

TEST(WindowsLog, WritesOneLinePerRecordAtTheChosenLevelAndAbove) {
  _putenv_s("PIRSEL_LOG", "info");
  configure_from_environment();
  EXPECT_EQ(captured_stderr(write_one_of_each),
            "info morva_pirsel_lib: sistem tarayıcısında açıldı: https://örnek.test/\n"
            "warning morva_pirsel_lib: bağlantı açılamadı\n"
            "error morva_pirsel_lib: hata\n");
  EXPECT_FALSE(debug_enabled());
  _putenv_s("PIRSEL_LOG", "debug");
  configure_from_environment();
  EXPECT_TRUE(debug_enabled());
  EXPECT_TRUE(captured_stderr(write_one_of_each).starts_with("debug morva_pirsel_lib: ayıklama\n"));
  // The level outlives the test, so it is put back to silent for tests that follow in this
  // process.
  _putenv_s("PIRSEL_LOG", "");
  configure_from_environment();
}

}  // namespace
}  // namespace pirsel::log
