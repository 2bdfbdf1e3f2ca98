#pragma once
// A GL device on a hidden 64 x 64 window (headless: SDL's offscreen driver on
// llvmpipe), drawn through directly, with helpers to draw pre-transformed
// quads and read pixels back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/GfxDevice.h"
#include "platform/GfxSystem.h"
#include "platform/GfxWindow.h"
#include "tests/render/DriverAllocations.h"

namespace platform {

class GLDeviceFixture : public testing::Test {
 protected:
  static constexpr uint32_t kSize = 64;

  // A pre-transformed vertex with a diffuse colour and one coordinate set.
  struct ScreenVertex {
    float x, y, z, w;
    uint32_t diffuse;
    float u, v;
  };
  static constexpr uint32_t kScreenFvf = 0x4 | 0x40 | 0x100;

  void SetUp() override {
    DriverAllocations paused;
    window_ = GfxCreateWindow("vorns test", int(kSize), int(kSize), false);
    ASSERT_NE(window_, nullptr);
    system_ = GfxSystem::Create(GfxBackend::OpenGL);
    ASSERT_NE(system_, nullptr);
    GfxPresentParameters p;
    p.backBufferWidth = p.backBufferHeight = kSize;
    p.backBufferFormat = GfxFormat::X8R8G8B8;
    p.window = window_;
    p.autoDepthStencilFormat = GfxFormat::D24S8;
    ASSERT_EQ(system_->CreateDevice(GfxDeviceType::Hardware, window_, GfxCreate::HardwareVertexProcessing, p,
                                    &device_),
              GFX_OK);
    device_->SetRenderState(GfxRS::ZEnable, 0);
    device_->SetRenderState(GfxRS::CullMode, GfxCull::None);
    device_->SetRenderState(GfxRS::Lighting, 0);
  }
  void TearDown() override {
    DriverAllocations paused;
    delete device_;
    delete system_;
    if (window_) GfxDestroyWindow(window_);
  }

  void Clear(uint32_t argb) {
    DriverAllocations paused;
    device_->Clear(GfxClear::Target | GfxClear::ZBuffer | GfxClear::Stencil, argb, 1.0f, 0);
  }
  // The whole target as one quad of the given colour, coordinates 0..1 across it.
  void FullQuad(uint32_t diffuse, float z = 0.5f) {
    const float s = float(kSize);
    const ScreenVertex v[4] = {{0, 0, z, 1, diffuse, 0, 0},
                               {s, 0, z, 1, diffuse, 1, 0},
                               {0, s, z, 1, diffuse, 0, 1},
                               {s, s, z, 1, diffuse, 1, 1}};
    DriverAllocations paused;
    device_->SetFVF(kScreenFvf);
    ASSERT_EQ(device_->DrawPrimitiveUP(5, 2, v, sizeof(ScreenVertex)), GFX_OK);
  }
  // The back buffer's pixel as ARGB.
  uint32_t Pixel(uint32_t x, uint32_t y) {
    std::vector<uint8_t> bgra;
    uint32_t w = 0, h = 0;
    DriverAllocations paused;
    EXPECT_EQ(device_->ReadBackBuffer(bgra, w, h), GFX_OK);
    if (x >= w || y >= h) return 0;
    const uint8_t* p = &bgra[(size_t(y) * w + x) * 4];
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
  // Every channel (alpha too unless ignoreAlpha) within the tolerance.
  static bool Near(uint32_t got, uint32_t want, int tolerance, bool ignoreAlpha = true) {
    for (int shift = 0; shift < (ignoreAlpha ? 24 : 32); shift += 8)
      if (std::abs(int((got >> shift) & 0xFF) - int((want >> shift) & 0xFF)) > tolerance) return false;
    return true;
  }

  GfxWindowHandle window_ = nullptr;
  GfxSystem* system_ = nullptr;
  GfxDevice* device_ = nullptr;
};

}  // namespace platform
