// The demo unit, its definition, skeleton, mesh and weights packed into the
// model archives and its material taken from the materials archive, is built
// as a model instance on a loader thread through the game's render contexts
// and index caches, and drawn headless on the GL device: once, and again
// after an injected device loss that the video settings' restore handler
// answers.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include "BackBufferImage.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_WorkerThread.h"
#include "game/GameRenderContexts.h"
#include "game/GameProjectileVisuals.h"
#include "game/StartUp.h"
#include "game/VideoSettings.h"
#include "platform/BaseFolder.h"
#include "platform/GfxDevice.h"
#include "platform/GfxWindow.h"
#include "render/Z_ClothSystem.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_ProjectionParameters.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_RenderContext.h"
#include "render/Z_TextureManager.h"
#include "tests/support/DemoContentFolder.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/QvxWriter.h"

namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool WriteArchive(const fs::path& path, const std::u16string& name, std::vector<uint8_t> bytes) {
  kit::QvxWriter qvx;
  qvx.Add(u"", name, std::move(bytes), true);
  std::string error;
  return qvx.WriteFile(path.string(), error);
}

// The demo content with the unit as entry 0 of the Models, Skeletons, Meshes
// and Weights archives (written here, the rest linked from the build's), its
// definition naming every part by entry and material set 0 as entry 0 of the
// Materials archive (a textured material).
bool WriteContent(fs::path& dir, std::string& error) {
  if (!democontent::MakeDemoContentFolder("vorns-loader-model", dir, error,
                                          {"Models.QVX", "Skeletons.QVX", "Meshes.QVX", "Weights.QVX"}))
    return false;
  Z_ModelData d;
  const std::vector<uint8_t> loose = ReadAll(dir / "Models" / "unit.zmd");
  if (!d.LoadFromMemory(loose.data(), loose.size())) {
    error = "the demo unit does not load";
    return false;
  }
  d.byEntry = 1;
  d.skeletons[0].entry = 0;
  d.meshes[0].meshes.byEntry = 1;
  d.meshes[0].meshes.refs[0].entry = 0;
  d.meshes[0].weights[0].entry = 0;
  Z_ResourceRefList material;
  material.byEntry = 1;
  material.levels = {0};
  material.refs.resize(1);
  material.refs[0].entry = 0;
  d.materialSets = {material};
  d.defaultMaterialSet = 0;
  const fs::path archives = dir / "Archives";
  return WriteArchive(archives / "Models.QVX", u"unit.zmd", kit::WriteModel(d)) &&
         WriteArchive(archives / "Skeletons.QVX", u"unit.zsk", ReadAll(dir / "Skeletons" / "unit.zsk")) &&
         WriteArchive(archives / "Meshes.QVX", u"unit.zms", ReadAll(dir / "Meshes" / "unit.zms")) &&
         WriteArchive(archives / "Weights.QVX", u"unit.zwt", ReadAll(dir / "Weights" / "unit.zwt"));
}

// Builds the unit once on the loader thread.
struct Loader {
  static void Tick(void* self, void*) {
    Loader& l = *static_cast<Loader*>(self);
    if (l.done.load()) return;
    l.ok = l.model.Init(0, &GameRenderContexts::Main(), 0, nullptr, nullptr);
    l.thread = std::this_thread::get_id();
    l.done.store(true);
  }
  Z_ModelInstance model;
  bool ok = false;
  std::thread::id thread;
  std::atomic<bool> done{false};
};

constexpr uint32_t kClear = 0xFFFF00FFu;

using Frame = BackBufferImage;

Frame Draw(Z_ModelInstance& model, uint32_t time) {
  // Looking at the unit (a 1 x 1 x 2 box standing on the origin) from the front.
  Z_Rasterizer::SetViewMatrix({0, -8, 3, 1}, {0, 0, 1, 1}, {0, 0, 1, 1});
  Z_ProjectionParameters projection;
  projection.aspect = 1024.0f / 768.0f;
  projection.farPlane = 100.0f;
  Z_Rasterizer::SetProjectionMatrix(projection);
  Z_Rasterizer::SetCullMode(1);
  Z_Rasterizer::clearColor = Z_Color(kClear);
  Z_Rasterizer::BeginScene();
  Z_Rasterizer::ClearBuffers(platform::GfxClear::Target | platform::GfxClear::ZBuffer);
  Z_Matrix world;
  world.Identity();
  model.Update(time, world);
  model.Render(0);
  GameRenderContexts::Main().Flush();
  Z_Rasterizer::EndScene();
  Frame f;
  EXPECT_EQ(Z_Rasterizer::GetDevice()->ReadBackBuffer(f.bgra, f.width, f.height), platform::GFX_OK);
  return f;
}

TEST(LoaderThreadModel, TheUnitFromTheArchivesDrawsBeforeAndAfterADeviceLoss) {
  fs::path dir;
  std::string error;
  ASSERT_TRUE(WriteContent(dir, error)) << error;
  platform::SetBaseFolder(dir.string());
  SetEngineCapacities();
  ASSERT_TRUE(MountArchives());
  VideoSettings::iniPath = (dir / "Vorns.ini").string();
  platform::GfxWindowHandle window = platform::GfxCreateWindow("vorns test", 1024, 768, false);
  ASSERT_NE(window, nullptr);
  Z_Rasterizer::SetBackend(platform::GfxBackend::OpenGL);
  ASSERT_TRUE(VideoSettings::Instance().Init(window));
  Z_ClothSystem::Init(Z_Archive::FromHandle(ArchiveHandle(11)), Z_Archive::FromHandle(ArchiveHandle(8)), 530, false);
  ASSERT_TRUE(GameRenderContexts::Init());
  {
    Loader loader;
    Z_WorkerThread worker;
    worker.AddCallback(&Loader::Tick, &loader, nullptr);
    ASSERT_TRUE(worker.Start(false, 1));
    for (int waited = 0; waited < 10000 && !loader.done.load(); waited += 5)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    worker.Stop();
    ASSERT_TRUE(loader.done.load());
    EXPECT_NE(loader.thread, std::this_thread::get_id());
    ASSERT_TRUE(loader.ok);
    Z_ModelInstance& unit = loader.model;
    // Its material and the material's texture came through the index caches.
    EXPECT_NE(unit.GetOverrideMaterial(), 0u);
    EXPECT_EQ(Z_TextureManager::GetUseCount(0), 1u);
    // Drawn in its rest pose: the demo's animations do not animate its mesh,
    // which hides it while one of them plays.

    const Frame before = Draw(unit, 0);
    const Z_Vector body{0, 0, 1, 1}, beside{2, 0, 1, 1};
    EXPECT_NE(before.At(body), kClear) << "the unit is drawn";
    EXPECT_EQ(before.At(beside), kClear);

    const uint32_t restored = VideoSettings::deviceRestoredCount;
    Z_Rasterizer::GetDevice()->InjectDeviceLoss();
    for (int i = 0; i < 4 && (i == 0 || Z_Rasterizer::IsDeviceLost()); ++i) Z_Rasterizer::PresentScene();
    ASSERT_FALSE(Z_Rasterizer::IsDeviceLost());
    EXPECT_EQ(VideoSettings::deviceRestoredCount, restored + 1);

    const Frame after = Draw(unit, 0);
    EXPECT_EQ(after.At(body), before.At(body));
    EXPECT_TRUE(after.bgra == before.bgra) << "the same frame from refilled buffers and textures";
    unit.Release();
  }
  {
    // Projectile models come from a pool on the same context: a block of 512
    // made once, what is given back handed out again, a model that cannot
    // be built leaving its instance free, and nothing from elsewhere taken in.
    GameProjectileVisuals& visuals = GameProjectileVisuals::Instance();
    Z_ModelInstance* a = visuals.TakeModel(0, 0);
    Z_ModelInstance* b = visuals.TakeModel(0, 0);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(visuals.ModelCapacity(), GameProjectileVisuals::kModelBlock);
    EXPECT_EQ(visuals.ModelsInUse(), 2u);
    EXPECT_EQ(visuals.TakeModel(9999, 0), nullptr);
    EXPECT_EQ(visuals.ModelsInUse(), 2u);
    visuals.GiveBackModel(a);
    Z_ModelInstance stranger;
    visuals.GiveBackModel(&stranger);
    EXPECT_EQ(visuals.ModelsInUse(), 1u);
    EXPECT_EQ(visuals.TakeModel(0, 0), a);
    visuals.GiveBackModel(a);
    visuals.GiveBackModel(b);
    EXPECT_EQ(visuals.ModelsInUse(), 0u);
    visuals.FreeModels();
    EXPECT_EQ(visuals.ModelCapacity(), 0u);
  }
  GameRenderContexts::Reset();
  Z_ClothSystem::Shutdown();
  VideoSettings::Instance().Shutdown();
  UnmountArchives();
  platform::GfxDestroyWindow(window);
  platform::SetBaseFolder("");
  Z_Rasterizer::clearColor = Z_Color(0xFF000000u);
  fs::remove_all(dir);
}

}  // namespace
