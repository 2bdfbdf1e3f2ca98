// The present on a window whose drawable size differs from the back buffer:
// the back buffer is scaled to fill the whole window, in both directions.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/GfxDevice.h"
#include "platform/GfxSystem.h"
#include "platform/GfxWindow.h"
#include "tests/render/DriverAllocations.h"

namespace platform {
namespace {

// The window's own pixels after a present, as 0xRRGGBB, bottom row first.
std::vector<uint32_t> WindowPixels(int width, int height) {
  std::vector<uint8_t> rgba(size_t(width) * size_t(height) * 4);
  glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  std::vector<uint32_t> out(size_t(width) * size_t(height));
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = uint32_t(rgba[i * 4]) << 16 | uint32_t(rgba[i * 4 + 1]) << 8 | rgba[i * 4 + 2];
  return out;
}

TEST(GfxGLPresent, TheBackBufferFillsAWindowOfAnotherSize) {
  struct Case {
    int windowWidth, windowHeight;
    uint32_t backWidth, backHeight;
  } cases[] = {{96, 64, 48, 32}, {40, 30, 80, 60}, {64, 64, 32, 48}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.windowWidth << "x" << c.windowHeight << " window, " << c.backWidth << "x"
                                    << c.backHeight << " back buffer");
    DriverAllocations paused;
    GfxWindowHandle window = GfxCreateWindow("vorns present test", c.windowWidth, c.windowHeight, false);
    ASSERT_NE(window, nullptr);
    GfxSystem* system = GfxSystem::Create(GfxBackend::OpenGL);
    ASSERT_NE(system, nullptr);
    GfxPresentParameters p;
    p.backBufferWidth = c.backWidth;
    p.backBufferHeight = c.backHeight;
    p.backBufferFormat = GfxFormat::X8R8G8B8;
    p.window = window;
    p.windowed = true;
    GfxDevice* device = nullptr;
    ASSERT_EQ(system->CreateDevice(GfxDeviceType::Hardware, window, GfxCreate::HardwareVertexProcessing, p, &device),
              GFX_OK);
    // Green over the whole back buffer, then red over its top-left quarter.
    device->Clear(GfxClear::Target, 0xFF00FF00u, 1.0f, 0);
    GfxViewport quarter{0, 0, c.backWidth / 2, c.backHeight / 2, 0.0f, 1.0f};
    device->SetViewport(quarter);
    device->Clear(GfxClear::Target, 0xFFFF0000u, 1.0f, 0);
    ASSERT_EQ(device->Present(), GFX_OK);
    const std::vector<uint32_t> px = WindowPixels(c.windowWidth, c.windowHeight);
    auto at = [&](int x, int yFromTop) { return px[size_t(c.windowHeight - 1 - yFromTop) * c.windowWidth + x]; };
    const int w = c.windowWidth, h = c.windowHeight;
    // Every corner of the window shows the picture: red top left, green elsewhere,
    // and the red quarter ends at the window's middle.
    EXPECT_EQ(at(0, 0), 0xFF0000u);
    EXPECT_EQ(at(w / 2 - 2, h / 2 - 2), 0xFF0000u);
    EXPECT_EQ(at(w / 2 + 1, h / 2 + 1), 0x00FF00u);
    EXPECT_EQ(at(w - 1, 0), 0x00FF00u);
    EXPECT_EQ(at(0, h - 1), 0x00FF00u);
    EXPECT_EQ(at(w - 1, h - 1), 0x00FF00u);
    delete device;
    delete system;
    GfxDestroyWindow(window);
  }
}

}  // namespace
}  // namespace platform
