// A hanging cloth drawn through the cloth draw queue on the OpenGL device,
// headless (SDL's offscreen driver on llvmpipe), lit and with back faces
// culled: each side of the cloth shows its own face, lit by its own normals.
#include <gtest/gtest.h>

#include <vector>

#include "RasterizerTestSupport.h"
#include "foundation/Z_Matrix.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_Cloth.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_VertexFormat.h"
#include "tools/kit/KitCloth.h"

using namespace platform;

#include "tests/render/DriverAllocations.h"

namespace {

class ClothGL : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 800, 600, false);
    ASSERT_NE(window_, nullptr);
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
  }
  void TearDown() override {
    Z_ClothSystem::Shutdown();
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }

  // The red level of the pixel at (x, y) when it is lit red (green and blue
  // dark), else -1.
  int Red(int x, int y) {
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    DriverAllocations paused;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (x < 0 || y < 0 || uint32_t(x) >= w || uint32_t(y) >= h) return -1;
    const uint8_t* p = &bgra[(size_t(y) * w + size_t(x)) * 4];
    if (p[2] >= 0x40 && p[1] < 0x10 && p[0] < 0x10) return p[2];
    return -1;
  }

  // Draws the cloth through the cloth system's queue and answers the red
  // level at the cloth's middle.
  int DrawAndLook(Z_Cloth& cloth) {
    cloth.UpdateNormals();
    {
      DriverAllocations paused;
      Z_Rasterizer::ClearBuffers(GfxClear::Target | GfxClear::ZBuffer);
      Z_ClothSystem::QueueForDrawing(&cloth);
      Z_ClothSystem::DrawQueued();
    }
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen({0.0f, 0.0f, 0.0f, 1.0f}, x, y);
    return Red(x, y);
  }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(ClothGL, AClothHangingFromTwoCornersIsLitFromEitherSide) {
  Z_DisplaySettings s;
  s.modeIndex = 0;
  s.depthStencilFormat = 75;
  ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
  Z_ClothSystem::Init(nullptr, nullptr, 530, false);
  Z_Rasterizer::SetCullMode(3);  // counter-clockwise faces are culled
  // A white light shining away from the camera at (0, -5, 0): only faces
  // whose normals point at the camera are lit.
  Z_Rasterizer::EnableLighting(true);
  HZLIGHT sun = Z_LightManager::CreateLight(Z_Light::kDirectional);
  Z_Light* light = Z_LightManager::GetLight(sun);
  ASSERT_NE(light, nullptr);
  light->SetDirection({0.0f, 1.0f, 0.0f, 1.0f});
  light->diffuse = {1.0f, 1.0f, 1.0f, 1.0f};
  ASSERT_TRUE(Z_LightManager::ActivateLight(sun));

  // A 6 × 6 banner in the x-z plane, pinned at its top corners and left to
  // sag for a moment; its material takes a red diffuse colour.
  kit::ClothDesc desc = kit::MakeClothGrid(6, 6, 0.4f);
  desc.pinned = {0, 5 * 6};
  const std::vector<uint8_t> bytes = kit::BuildClothFile(desc, 100);
  const Z_VertexFormat description(0x212);
  Z_Cloth* cloth = Z_ClothSystem::CreateFromBytes(bytes.data(), bytes.size(), &description);
  ASSERT_NE(cloth, nullptr);
  cloth->SetDiffuse(Z_ColorFloat(1.0f, 0.0f, 0.0f, 1.0f), 0);
  Z_Matrix centre;
  centre.Identity();
  centre.m[3][0] = -1.0f;
  centre.m[3][2] = 1.0f;
  cloth->TransformParticles(centre);
  const Z_Vector corner = cloth->Particles()[0].position;
  for (int i = 0; i < 10; ++i) cloth->Step(33, true);
  EXPECT_EQ(cloth->Particles()[0].position, corner);

  EXPECT_NE(DrawAndLook(*cloth), -1) << "the face towards the camera is not drawn lit";
  // Turned about the vertical axis the other side faces the camera: a
  // one-sided strip would be culled, and a back face without reversed
  // normals would stay dark.
  Z_Matrix turn;
  turn.Identity();
  turn.m[0][0] = -1.0f;
  turn.m[1][1] = -1.0f;
  cloth->TransformParticles(turn);
  EXPECT_NE(DrawAndLook(*cloth), -1) << "the other side is not drawn lit";
  EXPECT_TRUE(ErrorLog::Reports().empty());
}

}  // namespace
