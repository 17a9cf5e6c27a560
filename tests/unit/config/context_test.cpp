#include "build_settings.hpp"
#include "config/context.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pirsel::config {
namespace {

TEST(Context, CarriesTheBuildSettingsAndPackageInformation) {
  auto built = build_context();
  ASSERT_TRUE(built.ok()) << built.error().text;
  const auto& context = built.value();

  EXPECT_EQ(context.product_name, "Pirsel");
  EXPECT_EQ(context.identifier, "com.morvayazilim.pirsel");
  const nlohmann::json updater = {
      {"endpoints", {std::string(build::update_endpoint)}},
      {"pubkey", std::string(build::update_pubkey)},
      {"windows", {{"installMode", "passive"}}},
  };
  EXPECT_EQ(context.facility_settings, nlohmann::json({{"updater", updater}}));

  EXPECT_EQ(context.package.name, "Pirsel");
  EXPECT_EQ(context.package.version, build::version);
  EXPECT_EQ(context.package.authors, "Morva Yazılım");
  EXPECT_EQ(context.package.description, "Pirsel masaüstü uygulaması: " +
                                             std::string(build::panel_host) +
                                             " panelini kendi penceresinde açar");
  EXPECT_EQ(context.package.package_name, "morva-pirsel");

  EXPECT_FALSE(context.permissions.grants.empty());
  EXPECT_FALSE(context.assets.empty());
}

TEST(Context, FailsWhenTheVersionIsNotSemantic) {
  for (const auto* text : {"", "0.1", "v0.1.1", "0.1.1 ", "0.01.1"}) {
    const auto built = build_context_for(text);
    ASSERT_FALSE(built.ok()) << text;
    EXPECT_NE(built.error().text.find('"' + std::string(text) + '"'), std::string::npos)
        << built.error().text;
  }
  EXPECT_TRUE(build_context_for("1.2.3-rc.1").ok());
}

// The icon is the emblem: transparent outside the rounded corner, the navy
// square at the left edge and the orange bar right of the centre. Reading the
// pixels at those places catches a wrong channel order, row order or size.
TEST(Context, DefaultIconIsTheEmblemAsRawRgba) {
  auto built = build_context();
  ASSERT_TRUE(built.ok());
  const auto& icon = built.value().default_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  ASSERT_EQ(icon.rgba.size(), 4096u);

  struct Pixel {
    unsigned x, y;
    std::uint8_t r, g, b, a;
  };
  for (const auto& p : {Pixel{0, 0, 0, 0, 0, 0}, Pixel{3, 16, 0x14, 0x21, 0x3d, 255},
                        Pixel{24, 16, 0xff, 0x8a, 0x3d, 255}}) {
    const auto* rgba = icon.rgba.data() + (p.y * 32 + p.x) * 4;
    EXPECT_EQ(rgba[3], p.a) << p.x << "," << p.y;
    if (p.a != 0) {
      EXPECT_EQ(rgba[0], p.r) << p.x << "," << p.y;
      EXPECT_EQ(rgba[1], p.g) << p.x << "," << p.y;
      EXPECT_EQ(rgba[2], p.b) << p.x << "," << p.y;
    }
  }
}

}  // namespace
}  // namespace pirsel::config
