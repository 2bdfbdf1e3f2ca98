// Effects drawn headless on the GL device: particles land on the screen where
// they are, and the back-to-front order decides which of two overlapping
// sprites is seen.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "effects/Effect.h"
#include "effects/EffectDefinition.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectParticle.h"
#include "effects/EffectRandom.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Random.h"
#include "platform/AppWindow.h"
#include "platform/GfxDevice.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "tests/game/HeadlessDevice.h"
#include "tools/kit/KitEffect.h"

namespace {

using namespace kit;

constexpr int kWidth = 160, kHeight = 120;
constexpr uint32_t kClear = 0xFF000000u;

struct Image {
  std::vector<uint8_t> bgra;
  uint32_t width = 0, height = 0;
  uint32_t At(int x, int y) const {
    const uint8_t* p = &bgra[(size_t(y) * width + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

struct Rect {
  int x0 = kWidth, y0 = kHeight, x1 = -1, y1 = -1;
  void Add(int x, int y) {
    x0 = std::min(x0, x);
    y0 = std::min(y0, y);
    x1 = std::max(x1, x);
    y1 = std::max(y1, y);
  }
  bool Contains(int x, int y) const { return x >= x0 && x <= x1 && y >= y0 && y <= y1; }
};

// One opaque camera-facing square of the given colour and size that stays where it is born.
EffectDesc Square(uint32_t colour, float size) {
  EffectDesc d;
  d.duration = 100000;
  SpriteDesc s;
  s.base.life = 100000;
  s.base.motion.keys.push_back({});
  SpriteKeyDesc k;
  k.size[0] = k.size[1] = size;
  k.colour = colour;
  s.keys.push_back(k);
  d.sprites.push_back(s);
  EmitterDesc e;
  e.base.emissionMode = 2;
  e.base.maxLiveParticles = 1;
  SpawnKeyDesc key;
  key.parameter1 = 0.0f;
  key.choiceCount = 1;
  key.records[0] = 0;
  e.base.spawnKeys.push_back(key);
  e.transformKeys.push_back({});
  d.emitters.push_back(e);
  return d;
}

class EffectGL : public testing::Test {
 protected:
  void SetUp() override {
    window_ = StartHeadlessDevice(kWidth, kHeight);
    ASSERT_NE(window_, nullptr);
    ASSERT_TRUE(EffectVisuals::Init());
    Z_Rasterizer::SetViewMatrix(Z_Vector{0, -12, 3, 1}, Z_Vector{0, 0, 1, 1}, Z_Vector{0, 0, 1, 0});
    Z_ProjectionParameters projection;
    projection.aspect = float(kWidth) / float(kHeight);
    Z_Rasterizer::SetProjectionMatrix(projection);
    EffectRandomGenerator().Seed(20261214);
  }
  void TearDown() override {
    system.DestroyAll();
    EffectVisuals::Shutdown();
    Z_Rasterizer::Kill();
    platform::AppWindow::Destroy();
  }
  Effect* Play(const EffectDesc& desc, const Z_Vector& at) {
    EffectDefinition* d = EffectDefinitionCache::Instance().CreateEmpty();
    const std::vector<uint8_t> bytes = BuildEffect(desc);
    Z_ByteReader in(bytes.data(), bytes.size());
    if (!d || !d->Read(in)) return nullptr;
    Effect* e = system.CreateEffect(d, false);
    if (!e) return nullptr;
    e->position = at;
    e->Start(0);
    return e;
  }
  // Updates to time, notes where the queued particles project (grown by
  // reach world units each way), draws them and reads the frame back.
  Image Frame(uint32_t time, float reach, Rect* region) {
    system.Update(time);
    system.ForEachDrawn([&](const EffectParticle* p) {
      const Z_Vector& c = p->motion.worldPosition;
      for (int corner = 0; corner < 8; ++corner) {
        const Z_Vector q{c.x + ((corner & 1) ? reach : -reach), c.y + ((corner & 2) ? reach : -reach),
                         c.z + ((corner & 4) ? reach : -reach), 1.0f};
        int x = 0, y = 0;
        Z_Rasterizer::WorldToScreen(q, x, y);
        if (region) region->Add(x, y);
      }
    });
    drawn_ = system.GetDrawCount();
    Z_Rasterizer::clearColor = Z_Color(kClear);
    Z_Rasterizer::BeginScene();
    Z_Rasterizer::ClearBuffers(1 | 2);
    system.Draw(time);
    Z_Rasterizer::EndScene();
    Image image;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(image.bgra, image.width, image.height), platform::GFX_OK);
    return image;
  }

  EffectSystem system;
  uint32_t drawn_ = 0;

 private:
  void* window_ = nullptr;
};

TEST_F(EffectGL, DemoSparksAndSmokeDrawOnlyWhereTheirParticlesAre) {
  const std::vector<NamedEffect> demo = DemoEffects();
  ASSERT_TRUE(Play(demo[kDemoSparks].effect, Z_Vector{-2.0f, 0.0f, 0.0f, 1.0f}));
  ASSERT_TRUE(Play(demo[kDemoSmoke].effect, Z_Vector{2.0f, 0.0f, 0.0f, 1.0f}));
  size_t lit = 0;
  uint32_t particles = 0;
  for (uint32_t t = 1; t <= 1201; t += 100) {
    Rect region;
    // The widest of them: a smoke node 1.2 across each way.
    const Image image = Frame(t, 1.3f, &region);
    particles += drawn_;
    for (int y = 0; y < int(image.height); ++y)
      for (int x = 0; x < int(image.width); ++x) {
        if (image.At(x, y) == (kClear & 0xFFFFFFu)) continue;
        ++lit;
        // Screen rows run down while the projection counts them up: allow both.
        ASSERT_TRUE(region.Contains(x, y) || region.Contains(x, int(image.height) - 1 - y))
            << "frame " << t << " pixel " << x << "," << y;
      }
  }
  EXPECT_GT(particles, 0u);
  EXPECT_GT(lit, 0u);
}

TEST_F(EffectGL, ANearOpaqueSpriteCoversAFarOne) {
  // Both on one line of sight, the far one larger; the near one is made
  // first, so only the sort puts it last.
  ASSERT_TRUE(Play(Square(0xFFFF0000u, 2.0f), Z_Vector{0.0f, 0.0f, 1.0f, 1.0f}));
  ASSERT_TRUE(Play(Square(0xFF00FF00u, 4.0f), Z_Vector{0.0f, 6.0f, 0.0f, 1.0f}));
  Frame(1, 0.0f, nullptr);  // the emitters make their squares
  const Image image = Frame(2, 0.0f, nullptr);
  EXPECT_EQ(drawn_, 2u);
  int x = 0, y = 0;
  Z_Rasterizer::WorldToScreen(Z_Vector{0.0f, 0.0f, 1.0f, 1.0f}, x, y);
  ASSERT_TRUE(x >= 0 && x < kWidth && y >= 0 && y < kHeight);
  EXPECT_EQ(image.At(x, y), 0xFF0000u);
  // The far square shows around the near one's edge.
  int green = 0;
  for (int yy = 0; yy < kHeight; ++yy)
    for (int xx = 0; xx < kWidth; ++xx) green += image.At(xx, yy) == 0x00FF00u;
  EXPECT_GT(green, 0);
}

}  // namespace
