// A quad drawn on the GL device (headless llvmpipe) with the coordinates of a
// kit loop animation's player: two times show two frames of the texture.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "RasterizerTestSupport.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_Color.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/UVAnimation.h"
#include "render/UVAnimationPlayer.h"
#include "render/Z_Material.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"
#include "render/Z_VertexBuffer.h"
#include "render/Z_VertexBufferManager.h"
#include "tools/kit/KitAnimation.h"

#include "tests/render/DriverAllocations.h"

using namespace platform;

namespace {

// Copied byte for byte into a vertex buffer of format 0x144, so the field order and the size of 28
// bytes must match it: a position with w, a diffuse colour and one coordinate pair. Positions are
// already in pixels.
struct ScreenVertex {
  float x, y, z, w;
  uint32_t diffuse;
  float u, v;
};

class UVAnimationGL : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    window_ = GfxCreateWindow("vorns test", 200, 200, false);
    ASSERT_NE(window_, nullptr);
    // The backend has to be chosen before Init, which creates the device.
    Z_Rasterizer::SetBackend(GfxBackend::OpenGL);
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, window_));
    // Both quads lie at depth 0.5, so depth testing could only get in the way of the second one.
    Z_Rasterizer::EnableZBuffer(false);
    Z_Rasterizer::SetCullMode(1);
  }
  void TearDown() override {
    // The device goes first, while the window it draws into still exists.
    Z_Rasterizer::Kill();
    GfxDestroyWindow(window_);
  }
  // The player's corners on a screen quad: top-left slot 2, top-right 3,
  // bottom-left 0, bottom-right 1.
  void DrawQuad(const UVAnimationPlayer& player) {
    const float(&uv)[4][2] = player.UVs();
    // Strip order: top-left, top-right, bottom-left, bottom-right, which makes two triangles. The
    // quad spans 40 to 160 both ways, so pixel (100, 100) is its centre, where CentrePixel
    // samples.
    const ScreenVertex v[4] = {{40, 40, 0.5f, 1, 0xFFFFFFFFu, uv[2][0], uv[2][1]},
                               {160, 40, 0.5f, 1, 0xFFFFFFFFu, uv[3][0], uv[3][1]},
                               {40, 160, 0.5f, 1, 0xFFFFFFFFu, uv[0][0], uv[0][1]},
                               {160, 160, 0.5f, 1, 0xFFFFFFFFu, uv[1][0], uv[1][1]}};
    HZVERTEXBUFFER vb = Z_VertexBufferManager::CreateDynamic(0x144, sizeof(ScreenVertex), 4, true);
    ASSERT_NE(vb, 0u);
    void* p = Z_VertexBufferManager::Get(vb)->Lock(GfxLock::Discard, 0, 4);
    ASSERT_NE(p, nullptr);
    std::memcpy(p, v, sizeof v);
    // The buffer must be unlocked before the draw reads it.
    Z_VertexBufferManager::Get(vb)->Unlock();
    DriverAllocations paused;
    Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
    Z_Rasterizer::ClearBuffers(1);
    Z_Rasterizer::DrawTriangleStrip(vb, 0, 2);
    Z_VertexBufferManager::DeleteVertexBuffer(vb);
  }
  uint32_t CentrePixel() {
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    DriverAllocations paused;
    EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(bgra, w, h), GFX_OK);
    // A failed or too small read-back yields black, which matches neither expected colour.
    if (w < 100 || h < 100) return 0;
    const uint8_t* p = &bgra[(size_t(100) * w + 100) * 4];
    // Reorders blue, green, red bytes into 0xRRGGBB and drops alpha: bytes 00 00 FF FF become
    // 0xFF0000.
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }

  GfxWindowHandle window_ = nullptr;
};

TEST_F(UVAnimationGL, ALoopShowsTwoFramesOfItsTextureAtTwoTimes) {
  // Four single-texel frames: red, green on top; blue, white below.
  HZTEXTURE tex = Z_TextureManager::CreateTexture(2, 2, GfxFormat::A8R8G8B8, false);
  Z_Texture* t = Z_TextureManager::GetTexture(tex);
  Z_Texture::LockedRect rect;
  ASSERT_TRUE(t && t->Lock(0, rect, false));
  const uint32_t texels[4] = {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFFFFFFFFu};
  // Rows are addressed by pitch, since a row may be longer than its two texels. Texel 3 goes to
  // row 1, byte 4.
  for (int i = 0; i < 4; ++i)
    std::memcpy(static_cast<uint8_t*>(rect.bits) + (i / 2) * rect.pitch + (i % 2) * 4, &texels[i], 4);
  t->Unlock();

  kit::UVAnimationDesc d;
  d.frameCount = 4;
  d.framesPerRow = 2;
  d.frameTime = 100;
  // Half the texture each way is one texel, so each frame shows a single colour.
  d.frameWidth = d.frameHeight = 0.5f;
  d.playMode = 1;
  const std::vector<uint8_t> bytes = kit::BuildUVAnimation(d);
  Z_ByteReader in(bytes.data(), bytes.size());
  UVAnimation animation;
  ASSERT_TRUE(animation.Read(in));
  // Has to come before the material is set up below, which takes the handle from
  // animation.texture.
  animation.SetTexture(tex);

  Z_Material m;
  m.SetDefault();
  m.SetSingleTexture(animation.texture);
  m.samplers[0].magFilter = m.samplers[0].minFilter = 1;
  m.samplers[0].mipFilter = 0;
  m.SetAsCurrentMaterial();

  UVAnimationPlayer player;
  ASSERT_TRUE(player.SetAnimationObject(&animation));
  // Times count from this start: 1050 is 50 ms in, within frame 0 (red), and 1150 is 150 ms in,
  // within frame 1 (green), at 100 ms per frame.
  player.Start(1000);
  player.Update(1050);
  DrawQuad(player);
  const uint32_t first = CentrePixel();
  player.Update(1150);
  DrawQuad(player);
  const uint32_t second = CentrePixel();
  EXPECT_EQ(first, 0xFF0000u) << std::hex << first;
  EXPECT_EQ(second, 0x00FF00u) << std::hex << second;
  EXPECT_TRUE(ErrorLog::Reports().empty());
  // Released only after both draws have used it, and before TearDown stops the rasterizer.
  Z_TextureManager::ReleaseTexture(tex);
}

}  // namespace
