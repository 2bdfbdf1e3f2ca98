// The GL system's test switches: the probe reports less, so that paths that
// depend on a missing capability can be reached on one driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/GfxGLSystem.h"
#include "platform/GfxTypes.h"

using namespace platform;

namespace {

// Gives the caller ownership of the new system so that formats can be queried on it afterwards. If
// creation fails, the system is null and the returned caps were never filled in, so test the
// pointer before reading them.
GfxCaps Probe(std::unique_ptr<GfxGLSystem>& system) {
  system.reset(GfxGLSystem::Create());
  GfxCaps caps;
  if (system) system->GetDeviceCaps(GfxDeviceType::Hardware, caps);
  return caps;
}

bool Supported(GfxGLSystem& s, uint32_t resourceType, uint32_t format) {
  return s.CheckDeviceFormat(GfxDeviceType::Hardware, GfxFormat::X8R8G8B8, 0, resourceType, format) == GFX_OK;
}

}  // namespace

TEST(GfxGLSystemLimits, TheSwitchesLowerWhatTheProbeReports) {
  // The final 0 keeps a video driver already set in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  std::unique_ptr<GfxGLSystem> system;
  const GfxCaps full = Probe(system);
  if (!system) GTEST_SKIP() << "no GL 3.3 context here";
  // What the water's best quality needs, all there without the switches.
  EXPECT_EQ(full.textureCaps & GfxTextureCaps::CubeMap, uint32_t(GfxTextureCaps::CubeMap));
  EXPECT_GE(full.maxTextureBlendStages, 8u);
  EXPECT_GE(full.maxVertexShaderConst, 53u);
  EXPECT_TRUE(Supported(*system, GfxResourceType::CubeTexture, GfxFormat::X8R8G8B8));
  EXPECT_TRUE(Supported(*system, GfxResourceType::Texture, GfxFormat::X8L8V8U8));

  // Both switches are static, so they must be set before the second probe creates its system.
  GfxGLSystem::limitCaps = [](GfxCaps& c) {
    c.textureCaps = 0;
    c.maxTextureBlendStages = 2;
  };
  GfxGLSystem::refuseFormat = [](uint32_t type, uint32_t format) {
    return type == GfxResourceType::CubeTexture && format == GfxFormat::X8R8G8B8;
  };
  const GfxCaps lowered = Probe(system);
  // The answers are taken while the refusal is still in force. The same format as a flat texture
  // must pass, since the refusal matches type and format together.
  const bool cube = system && Supported(*system, GfxResourceType::CubeTexture, GfxFormat::X8R8G8B8);
  const bool flat = system && Supported(*system, GfxResourceType::Texture, GfxFormat::X8R8G8B8);
  // Cleared ahead of the ASSERT, whose early return would otherwise leave the switches set for
  // later tests in the process.
  GfxGLSystem::limitCaps = nullptr;
  GfxGLSystem::refuseFormat = nullptr;
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(lowered.textureCaps, 0u);
  EXPECT_EQ(lowered.maxTextureBlendStages, 2u);
  EXPECT_EQ(lowered.maxSimultaneousTextures, full.maxSimultaneousTextures) << "only what the switch lowers";
  EXPECT_FALSE(cube);
  EXPECT_TRUE(flat);
}
