// The range indicator of aimed battle gear drawn headless on the GL device by
// the battle frame: a pulsing ring under its carrier for gear used at the
// carrier, and at the mouse's ground point for gear aimed at a target.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/HeadlessDevice.h"
#include "control/GameCamera.h"
#include "control/GameMouse.h"
#include "control/Input.h"
#include "database/Database.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/BattleGearRangeIndicator.h"
#include "game/BattleLoader.h"
#include "game/GameClock.h"
#include "game/GameFrame.h"
#include "game/GroundDecal.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "tests/units/UnitManagerFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/QvxWriter.h"

namespace fs = std::filesystem;

namespace {

bool NoWater(float, float) { return false; }
float NoDepth(float, float) { return 0.0f; }

struct Shot {
  std::vector<uint8_t> tga;
  uint32_t At(const Z_Vector& world) const {
    int x = 0, y = 0;
    Z_Rasterizer::WorldToScreen(world, x, y);
    if (x < 0 || x >= 320 || y < 0 || y >= 240) return 0;
    const uint8_t* p = &tga[18 + (size_t(y) * 320 + size_t(x)) * 4];
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
  }
};

class GearRangeIndicatorGL : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-gear-range-gl-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoArchives(folder_, error)) << error;
    window_ = StartHeadlessDevice(320, 240);
    ASSERT_NE(window_, nullptr);
    textures_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Textures.QVX").c_str()), false);
    materials_ = Z_Archive::Open(Z_String((folder_ + "/Archives/Materials.QVX").c_str()), false);
    ASSERT_NE(textures_, 0u);
    ASSERT_NE(materials_, 0u);
    Z_TextureManager::SetIndexCache(3152, Z_Archive::FromHandle(textures_));
    Z_MaterialManager::InitIndexCache(23, Z_Archive::FromHandle(materials_), false);
    // A ring decal type (5, after the demo's five), two gear types with an
    // indicator of radius 3 on it: 0 used at the carrier, 1 aimed.
    kit::KitDatabase kdb;
    kit::AddDemoDecalTypes(kdb);
    auto& ring = kdb.Add<49>();
    ring.material = kit::kDemoDecalMaterial;
    ring.texture = kit::kDemoRingTexture;
    ring.startScaleX = ring.startScaleY = ring.endScaleX = ring.endScaleY = 1;
    ring.lifetime = -1;
    ring.alpha = 1;
    ring.diffuseFromTerrain = ring.specularFromTerrain = 1;
    for (int32_t kind : {0, 1}) {
      auto& d = kdb.Add<86>();
      d.targetingKind = kind;
      d.targetFilter = d.firstEntry = -1;
      d.showIndicator = 1;
      d.indicatorRadius = 3.0f;
      d.indicatorDecalType = int32_t(ring.id);
      kdb.Add<26>().roams = kind;
    }
    AddManagerTypes(kdb);
    for (int table : {24, 26, 27, 49, 86}) {
      const std::vector<uint8_t> bytes = kdb.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
  }
  void TearDown() override {
    BattleGearRangeIndicator::Shutdown();
    BattleGearManager::Reset();
    BattleGearInstancePool::Shutdown();
    BattleGearDefinitions::Reset();
    UnitManager::Shutdown();
    UnitManagerServices::Reset();
    SpatialIndexes::FreeAll();
    Database::Instance().Clear();
    Z_MaterialManager::KillIndexCache();
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    Z_Archive::Close(textures_);
    Z_Archive::Close(materials_);
    platform::AppWindow::Destroy();
    fs::remove_all(folder_);
  }
  // One frame at a render time of our choosing (the clock held still there).
  Shot Frame(uint32_t time) {
    RenderTime& render = GameClock::Instance().renderTime;
    render.frozen = 1;
    render.current = time;
    BattleLoader loader;
    Input::screenshotRequested = 1;
    GameFrame::DrawBattleFrame(loader, time);
    char file[64];
    std::snprintf(file, sizeof file, "Screenshots/Screenshot%04d.tga", shots_++);
    std::ifstream in(folder_ + "/game/" + file, std::ios::binary);
    Shot s;
    s.tga.assign(std::istreambuf_iterator<char>(in), {});
    EXPECT_EQ(s.tga.size(), 18u + 320u * 240u * 4u);
    return s;
  }

  std::string folder_;
  void* window_ = nullptr;
  Z_Archive::Handle textures_ = 0, materials_ = 0;
  int shots_ = 0;
};

TEST_F(GearRangeIndicatorGL, PulsesUnderItsCarrierAndAtTheMouse) {
  const uint32_t archives[TerrainPool::kArchiveCount] = {};
  TerrainPool::Init(archives);
  const HTERRAIN handle = TerrainPool::Acquire();
  Z_Terrain* t = TerrainPool::Get(handle);
  ASSERT_NE(t, nullptr);
  const std::vector<uint8_t> block = kit::BuildTerrainBlock(kit::DemoTerrain());
  Z_ByteReader in(block.data(), block.size());
  ASSERT_TRUE(t->Load(in)) << t->LoadError();
  World::Battle().AttachTerrain(t);
  ASSERT_TRUE(SObjectVisibilityCuller::Primary().Init(t->Width(), t->Depth(), 5));
  GroundDecalPool::Global().Init(4, 722, 1000, NoWater, NoDepth, 0);
  const float margins[4] = {0, 0, 0, 0};
  GameCamera::Instance().Setup(nullptr, 0, 0, 0, t->Width(), t->Depth(), margins);
  ASSERT_TRUE(SpatialIndexes::SizeForMap(t->Width(), t->Depth()));
  InstallManagerServices();
  ASSERT_TRUE(UnitManager::Init());
  UnitManager::LevelInit();
  ASSERT_TRUE(BattleGearDefinitions::Build() && BattleGearInstancePool::Init() && BattleGearManager::Init());
  ASSERT_TRUE(BattleGearRangeIndicator::Init());

  fs::create_directories(folder_ + "/game");
  platform::SetBaseFolder(folder_ + "/game/");
  Application& app = Application::Instance();
  app.state = kStateBattle;
  app.foreground = 1;
  const Shot bare = Frame(0);
  const Shot bareLater = Frame(500);
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  const auto ground = [&](float x, float y) { return Z_Vector{x, y, t->GetHeight(x, y), 1.0f}; };
  // The ring's band lies at 0.725 of the decal's half size (3 here).
  const float band = 0.725f * 3.0f;
  const Z_Vector carrier = ground(target.x - 4.0f, target.y), mouse = ground(target.x + 4.0f, target.y);
  const Z_Vector onCarrierRing = ground(carrier.x + band, carrier.y), onMouseRing = ground(mouse.x + band, mouse.y);

  Unit* unit = UnitManager::CreateUnit(UnitManagerTest::At(carrier.x, carrier.y), 0, kSoldier, 1.0f,
                                       UnitManager::kAnySlot, false, false);
  ASSERT_NE(unit, nullptr);
  unit->renderPosition = carrier;
  BattleGearSlot* under = BattleGearManager::CreateUnitSlot(unit, 0);
  BattleGearSlot* aimed = BattleGearManager::CreateUnitSlot(unit, 1);
  ASSERT_TRUE(under && aimed);

  // Kind 0, at two times of its pulse: half and full alpha.
  BattleGearManager::ShowRangeIndicator(under, 0);
  const Shot faint = Frame(0);
  const Shot strong = Frame(500);
  ASSERT_EQ(bareLater.At(onCarrierRing), bare.At(onCarrierRing)) << "nothing else changes with the time";
  EXPECT_NE(faint.At(onCarrierRing), bare.At(onCarrierRing)) << "the ring shows under the carrier";
  EXPECT_NE(strong.At(onCarrierRing), faint.At(onCarrierRing)) << "and pulses";
  EXPECT_EQ(strong.At(onMouseRing), bare.At(onMouseRing));

  // Kind 1 follows the mouse's ground point.
  GameMouse::SetGroundPoint(mouse);
  BattleGearManager::ShowRangeIndicator(aimed, 1000);
  const Shot atMouse = Frame(1000);
  const Shot atMouseLater = Frame(1500);
  EXPECT_NE(atMouse.At(onMouseRing), bare.At(onMouseRing)) << "the ring shows at the mouse";
  EXPECT_NE(atMouseLater.At(onMouseRing), atMouse.At(onMouseRing)) << "and pulses";
  EXPECT_EQ(atMouse.At(onCarrierRing), bare.At(onCarrierRing)) << "no longer under the carrier";

  BattleGearManager::ShowRangeIndicator(nullptr, 0);
  const Shot hidden = Frame(2000);
  EXPECT_EQ(hidden.At(onMouseRing), bare.At(onMouseRing));
  GameMouse::ClearGroundPoint();
  GameClock::Instance().renderTime.frozen = 0;
  GameClock::Instance().renderTime.current = 0;

  // The indicator and the unit leave the culler before it goes.
  BattleGearRangeIndicator::Shutdown();
  BattleGearManager::Reset();
  UnitManager::Shutdown();
  GroundDecalPool::Global().Free();
  SObjectVisibilityCuller::Primary().Free();
  World::Battle().AttachTerrain(nullptr);
  TerrainPool::Release(handle);
  TerrainPool::Clear();
  GameCamera::Instance().LevelEnd();
  app.state = kStateStartUp;
  platform::SetBaseFolder("");
}

}  // namespace
