// A hanging cloth's strip drawn on the OpenGL device, headless (SDL's
// offscreen driver on llvmpipe), with back faces culled: each side of the
// cloth shows its own face.
#include <gtest/gtest.h>

#include <vector>

#include "RasterizerTestSupport.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_Rasterizer.h"
#include "tools/kit/KitCloth.h"

using namespace platform;

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// llvmpipe keeps blocks for its generated code that it never frees; device
// calls run with leak tracking paused in sanitizer builds.
struct DriverAllocations {
#if defined(__SANITIZE_ADDRESS__)
  DriverAllocations() { __lsan_disable(); }
  ~DriverAllocations() { __lsan_enable(); }
#else
  DriverAllocations() {}
  ~DriverAllocations() {}
#endif
};

struct ColouredVertex {
  float x, y, z;
  uint32_t argb;
};

constexpr uint32_t kFront = 0xFFFF0000u;  // red
constexpr uint32_t kBack = 0xFF00FF00u;   // green

class ClothGL : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 800, 600, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
    Z_ClothSystem::Init(nullptr, nullptr, 530, false);
  }
  void TearDown() override {
    Z_ClothSystem::Shutdown();
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }

  // The colour channel (0 red, 1 green) that dominates the pixel at (x, y),
  // or -1 for the cleared background.
  int Channel(int x, int y) {
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    DriverAllocations paused;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) return -1;
    const uint8_t* p = &bgra[(size_t(y) * w + size_t(x)) * 4];
    if (p[2] >= 0xF0 && p[1] == 0) return 0;
    if (p[1] >= 0xF0 && p[2] == 0) return 1;
    return -1;
  }

  // Draws the cloth's strip as the draw queue would, its front vertices red
  // and its back vertices green, and answers the channel at the cloth's middle.
  int DrawAndLook(Z_Cloth& cloth) {
    cloth.UpdateNormals();
    cloth.MarkIndicesForRebuild();
    cloth.Draw();
    const Z_ClothBuffers& b = cloth.Buffers();
    const uint32_t n = uint32_t(cloth.ParticleCount());
    std::vector<ColouredVertex> strip;
    for (uint16_t i : b.indices)
      strip.push_back({b.positions[i * 3u], b.positions[i * 3u + 1], b.positions[i * 3u + 2], i < n ? kFront : kBack});
    DriverAllocations paused;
    Z_Rasterizer::ClearBuffers(GfxClear::Target | GfxClear::ZBuffer);
    GfxDevice* d = Z_Rasterizer::GetDevice();
    d->SetFVF(0x42);
    EXPECT_EQ(d->DrawPrimitiveUP(5, cloth.PrimitiveCount(), strip.data(), sizeof(ColouredVertex)), GFX_OK);
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen({0.0f, 0.0f, 0.0f, 1.0f}, x, y);
    return Channel(x, y);
  }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(ClothGL, AClothHangingFromTwoCornersShowsOneFacePerSide) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_Rasterizer::EnableLighting(false);
  Z_Rasterizer::SetCullMode(3);  // counter-clockwise faces are culled

  // A 6 × 6 banner in the x-z plane, facing the camera at (0, -5, 0), pinned
  // at its top corners and left to sag for a moment.
  kit::ClothDesc desc = kit::MakeClothGrid(6, 6, 0.4f);
  desc.pinned = {0, 5 * 6};
  const std::vector<uint8_t> bytes = kit::BuildClothFile(desc, 102);
  Z_Cloth* cloth = Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), nullptr);
  ASSERT_NE(cloth, nullptr);
  Z_Matrix centre;
  centre.Identity();
  centre.m[3][0] = -1.0f;
  centre.m[3][2] = 1.0f;
  cloth->TransformParticles(centre);
  const Z_Vector corner = cloth->Particles()[0].position;
  for (int i = 0; i < 10; ++i) cloth->Step(33, true);
  EXPECT_EQ(cloth->Particles()[0].position, corner);

  const int seen = DrawAndLook(*cloth);
  ASSERT_NE(seen, -1) << "nothing drawn at the cloth's middle";
  // Turned about the vertical axis the other side faces the camera, and the
  // other face is what shows.
  Z_Matrix turn;
  turn.Identity();
  turn.m[0][0] = -1.0f;
  turn.m[1][1] = -1.0f;
  cloth->TransformParticles(turn);
  EXPECT_EQ(DrawAndLook(*cloth), 1 - seen);
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
