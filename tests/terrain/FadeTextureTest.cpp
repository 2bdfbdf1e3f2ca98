// The weather overlay texture on the recording device, filled from the demo
// textures' grey source picture.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "TerrainTestSupport.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/GfxRecordingDevice.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "terrain/FadeTexture.h"
#include "tools/kit/KitTexture.h"
#include "tools/kit/QvxWriter.h"

namespace {

// Tests the weather overlay texture by refilling it on a recording device and reading its pixels
// back. Pixels turns a texture's level 0 into 32-bit words, and SourceReds takes the red channel
// of the source picture, from which the expected grey levels are computed. Other tests check the
// low and high levels, count uploads to see how often updates refill, and swap in an archive with
// a 16-bit source, which must be swapped out again before it is closed.
platform::GfxRecordingDevice& Device() {
  return *static_cast<platform::GfxRecordingDevice*>(Z_Rasterizer::GetDevice());
}

// The 32-bit words of level 0 of a texture (its lockable copy), row by row.
std::vector<uint32_t> Pixels(HZTEXTURE h) {
  Z_Texture* t = Z_TextureManager::GetTexture(h);
  std::vector<uint32_t> out;
  Z_Texture::LockedRect r;
  // An absent texture or a failed lock gives an empty vector. A loop over it would pass without
  // checking anything, so callers compare the size where that matters.
  if (!t || !t->Lock(0, r, true)) return out;
  for (uint32_t y = 0; y < t->height; ++y)
    for (uint32_t x = 0; x < t->width; ++x) {
      // Rows are stepped by the pitch, which may be larger than width * 4.
      const uint8_t* p = static_cast<const uint8_t*>(r.bits) + size_t(y) * r.pitch + x * 4;
      out.push_back(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
    }
  t->Unlock();
  return out;
}

std::vector<uint8_t> SourceReds(const FadeTexture& f) {
  std::vector<uint8_t> reds;
  for (uint32_t w : Pixels(f.GetSource())) reds.push_back(uint8_t(w >> 16));
  return reds;
}

TEST(FadeTexture, LevelsKeepLowAtOrBelowHigh) {
  struct Case {
    // The cases run in order on one object and build on each other. 0.5 * 255 = 127.5 is cut to
    // 127; a high of 51 then pulls low down with it, and a low of 1.5 is limited to 255 and pushes
    // high up.
    bool low;
    float x;
    uint8_t wantLow, wantHigh;
  } cases[] = {{true, 0.5f, 127, 255}, {false, 0.2f, 51, 51}, {true, 1.5f, 255, 255}, {false, -1.0f, 0, 0}};
  FadeTexture f;
  for (const Case& c : cases) {
    if (c.low) f.SetLow(c.x);
    else f.SetHigh(c.x);
    EXPECT_EQ(f.Low(), c.wantLow) << c.x;
    EXPECT_EQ(f.High(), c.wantHigh) << c.x;
  }
  f.Free();
  EXPECT_EQ(f.Low(), FadeTexture::kDefaultLow);
  EXPECT_EQ(f.High(), FadeTexture::kDefaultHigh);
}

TEST(FadeTexture, RefillsFromTheSourceByStrength) {
  FadeTexture f;
  ASSERT_TRUE(f.Create(0.99f));
  Z_Texture* t = Z_TextureManager::GetTexture(f.GetTexture());
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->width, 32u);
  EXPECT_EQ(t->format, uint32_t(platform::GfxFormat::A8R8G8B8));
  const std::vector<uint8_t> reds = SourceReds(f);
  ASSERT_EQ(reds.size(), 32u * 32u);

  // Disabled: white; enabling refills at once with the levels.
  f.SetEnabled(false);
  f.Refill();
  for (uint32_t w : Pixels(f.GetTexture())) ASSERT_EQ(w, 0xFFFFFFFFu);
  EXPECT_FALSE(f.SetEnabled(true));
  std::vector<uint32_t> px = Pixels(f.GetTexture());
  bool sawDark = false, sawBright = false;
  for (size_t i = 0; i < px.size(); ++i) {
    // Low level 96 plus a share of the 159 up to 255. Red 0 gives 96; red 200 gives 0.99^200 =
    // 0.134, so about 233. The tolerance of 1 allows for rounding.
    const uint8_t want = uint8_t(96.0 + (1.0 - std::pow(0.99, double(reds[i]))) * 159.0);
    ASSERT_NEAR(int(px[i] & 0xFF), int(want), 1) << i;
    EXPECT_EQ(px[i] >> 8, 0xFF0000u | (px[i] & 0xFF) << 8 | (px[i] & 0xFF)) << i;  // grey, opaque
    sawDark |= reds[i] < 8 && (px[i] & 0xFF) < 104;
    sawBright |= reds[i] > 200 && (px[i] & 0xFF) > 200;
  }
  EXPECT_TRUE(sawDark && sawBright);
  // Full strength: every pixel at the low level.
  f.Update(100, 1.0f, true);
  // With strength 1 the power stays 1 for any red value, leaving the low level 96, which is 0x60.
  for (uint32_t w : Pixels(f.GetTexture())) ASSERT_EQ(w, 0xFF606060u);
}

TEST(FadeTexture, RefillsOnEverySixthUpdate) {
  FadeTexture f;
  ASSERT_TRUE(f.Create(0.99f));
  // Drops the calls made by Create, so that only uploads from Update are counted.
  Device().ClearCalls();
  for (uint32_t i = 0; i < 20; ++i) {
    f.Update(i * 100, 0.5f, false);
    // Uploads come at i = 0, 6, 12 and 18: four in the loop, and the forced one makes five.
    ASSERT_EQ(Device().Count(platform::GfxCallKind::UpdateTexture), int(i / 6 + 1)) << i;
  }
  f.Update(2000, 0.5f, true);  // forced: at once
  EXPECT_EQ(Device().Count(platform::GfxCallKind::UpdateTexture), 5);
}

// A source that is not a 32-bit picture cannot be read pixel for pixel: white.
TEST(FadeTexture, SixteenBitSourceGivesWhite) {
  kit::QvxWriter writer;
  while (writer.Count() < kit::kDemoWetnessTexture) writer.AddAbsent();
  std::vector<uint8_t> words(8 * 8 * 2, 0x10);
  writer.Add(u"Textures", u"Wetness.tga", kit::BuildTga(8, 8, 16, words), true);
  const std::string path = terrain_test::DemoFolder() + "/Wetness16.QVX";
  std::string error;
  ASSERT_TRUE(writer.WriteFile(path, error)) << error;
  const Z_Archive::Handle archive = Z_Archive::Open(Z_String(path.c_str()), false);
  ASSERT_NE(archive, 0u);
  Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(archive));
  {
    FadeTexture f;
    ASSERT_TRUE(f.Create(0.99f));
    f.Update(0, 0.0f, true);
    const std::vector<uint32_t> px = Pixels(f.GetTexture());
    // 8 x 8 pixels; this also rules out the empty result of a failed lock.
    ASSERT_EQ(px.size(), 64u);
    for (uint32_t w : px) EXPECT_EQ(w, 0xFFFFFFFFu);
  }
  // Puts the demo textures back before the archive they replaced is closed; the inner block has
  // already destroyed the FadeTexture.
  terrain_test::RestoreDemoTextures();
  Z_Archive::Close(archive);
}

}  // namespace
