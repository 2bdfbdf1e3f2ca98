#include "TerrainTestSupport.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "tests/support/DemoContentFolder.h"

namespace {

int g_window;
std::string g_demoFolder;
Z_Archive::Handle g_textures = 0;

// The layer materials come from the material pool and grid textures from the
// texture cache: both need a device, here the recording one.
class DeviceEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings s;
    s.modeIndex = 0;
    s.depthStencilFormat = 75;
    ASSERT_TRUE(Z_Rasterizer::Init(s, &g_window));
    // The build's demo archives under a folder of the program's own, where
    // tests write their own files beside them.
    std::string error;
    g_demoFolder = democontent::MakeFolderOverDemoArchives("/tmp/vorns-terrain-XXXXXX", error);
    ASSERT_FALSE(g_demoFolder.empty()) << error;
    textures_ = Z_Archive::Open(Z_String((g_demoFolder + "/Archives/Textures.QVX").c_str()), false);
    ASSERT_NE(textures_, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    g_textures = textures_;
  }
  void TearDown() override {
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    if (textures_) Z_Archive::Close(textures_);
    std::error_code ec;
    if (!g_demoFolder.empty()) std::filesystem::remove_all(g_demoFolder, ec);
  }

 private:
  Z_Archive::Handle textures_ = 0;
};

testing::Environment* const g_environment = testing::AddGlobalTestEnvironment(new DeviceEnvironment);

}  // namespace

namespace terrain_test {

const std::string& DemoFolder() { return g_demoFolder; }

void RestoreDemoTextures() { Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(g_textures)); }

kit::TerrainDesc SmallDesc() {
  kit::TerrainDesc d;
  d.grids.resize(1);
  d.sets.resize(1);
  d.layers.resize(1);
  d.layers[0].stages = {{0, 0}};
  return d;
}

}  // namespace terrain_test
