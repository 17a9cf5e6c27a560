#include "config/semver.hpp"

#include <gtest/gtest.h>

namespace pirsel::config {
namespace {

SemVer parsed(std::string_view text) {
  auto version = parse_semver(text);
  EXPECT_TRUE(version.ok()) << text;
  return version.ok() ? version.value() : SemVer{};
}

TEST(SemVer, ParsesAndWritesTheStandardForm) {
  for (const auto* text : {"0.1.1", "1.5.0", "2.0.0-rc.1", "1.0.0-alpha+001", "10.20.30+build.7"}) {
    EXPECT_EQ(parsed(text).to_string(), text);
  }
}

TEST(SemVer, RejectsWhatIsNotAVersion) {
  for (const auto* text : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "v1.2.3", "1.2.3-",
                           "1.2.3-01", "1.2.3+", "1.2.3-a..b", "1.2.3 ", "99999999999999999999.0.0"}) {
    EXPECT_FALSE(parse_semver(text).ok()) << text;
  }
}

TEST(SemVer, OrdersByPrecedence) {
  // Each version is lower than the next.
  const char* ascending[] = {"1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta",
                             "1.0.0-beta.2", "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0",
                             "1.0.1", "1.2.0", "1.10.0", "2.0.0"};
  for (std::size_t i = 0; i + 1 < std::size(ascending); ++i) {
    EXPECT_LT(parsed(ascending[i]), parsed(ascending[i + 1]))
        << ascending[i] << " < " << ascending[i + 1];
    EXPECT_GT(parsed(ascending[i + 1]), parsed(ascending[i]));
  }
}

TEST(SemVer, BuildMetadataBreaksTiesOnly) {
  EXPECT_LT(parsed("1.0.0+1"), parsed("1.0.0+2"));
  EXPECT_LT(parsed("1.0.0-rc.1+9"), parsed("1.0.0+1"));
  EXPECT_EQ(parsed("1.0.0+abc"), parsed("1.0.0+abc"));
  EXPECT_GT(parsed("1.0.1+0"), parsed("1.0.0+9"));
}

}  // namespace
}  // namespace pirsel::config
