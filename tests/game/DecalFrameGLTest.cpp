// Ground decals drawn headless on the GL device by the battle frame: the
// culler finds them, and they show on the demo terrain where they lie.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/game/HeadlessDevice.h"
#include "control/GameCamera.h"
#include "control/Input.h"
#include "database/Database.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_String.h"
#include "game/Application.h"
#include "buildings/Catapult.h"
#include "game/CatapultGameServices.h"
#include "game/GameClock.h"
#include "tools/kit/KitDemoCatapults.h"
#include "game/ApplicationState.h"
#include "game/BattleLoader.h"
#include "game/GameFrame.h"
#include "game/GroundDecalPool.h"
#include "game/WalkableSurfaceTriangles.h"
#include "foundation/Z_Matrix.h"
#include "pathing/WalkableSurfaceManager.h"
#include "pathing/WalkableSurfaceSet.h"
#include "game/World.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_DisplaySettings.h"
#include "render/Z_MaterialManager.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "scene/SObjectVisibilityCuller.h"
#include "terrain/TerrainPool.h"
#include "terrain/Z_Terrain.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"
#include "tools/kit/KitTerrain.h"
#include "tools/kit/QvxWriter.h"

namespace fs = std::filesystem;

namespace {

// Water lies left of x = 29, 0.3 deep.
bool WaterLeft(float x, float) { return x < 29.0f; }
float ShallowWater(float, float) { return 0.3f; }

// The 320 x 240 screenshot of one battle frame, looked up by world point.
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

class DecalFrameGL : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-decal-gl-XXXXXX";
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
    kit::KitDatabase kdb;
    kit::AddDemoDecalTypes(kdb);
    kit::AddDemoCatapultDecalTypes(kdb);
    const std::vector<uint8_t> types = kdb.TableBytes(49);
    ASSERT_TRUE(Database::Instance().ReadTable(49, types.data(), types.size()));
  }
  void TearDown() override {
    Database::Instance().Clear();
    Z_MaterialManager::KillIndexCache();
    Z_TextureManager::ClearIndexCache();
    Z_Rasterizer::Kill();
    Z_Archive::Close(textures_);
    Z_Archive::Close(materials_);
    platform::AppWindow::Destroy();
    fs::remove_all(folder_);
  }
  // One battle frame into the next screenshot file.
  Shot Frame(uint32_t time) {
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

TEST_F(DecalFrameGL, TheBattleFrameDrawsTheDecalsTheCullerSees) {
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
  GroundDecalPool& pool = GroundDecalPool::Global();
  pool.Init(16, 722, 10000, WaterLeft, ShallowWater, 0);
  const float margins[4] = {0, 0, 0, 0};
  GameCamera::Instance().Setup(nullptr, 0, 0, 0, t->Width(), t->Depth(), margins);

  fs::create_directories(folder_ + "/game");
  platform::SetBaseFolder(folder_ + "/game/");
  Application& app = Application::Instance();
  app.state = kStateBattle;
  app.foreground = 1;
  const Shot bare = Frame(0);
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);  // once the frame has set the camera up

  // A scorch under the camera's target, a timed blast beside it that has
  // not faded in yet, one far outside the view; on the water a scorch, which
  // stays away from it, and a ring that follows it.
  ASSERT_GE(target.x, 31.0f);
  const auto ground = [&](float x, float y) { return Z_Vector{x, y, t->GetHeight(x, y), 1.0f}; };
  const Z_Vector centre = ground(target.x, target.y), beside = ground(target.x + 4.0f, target.y);
  const Z_Vector wetScorch = ground(25.0f, target.y + 3.0f), wetRing = ground(25.0f, target.y - 3.0f);
  const Z_Vector onRing = ground(25.0f + 0.725f * 2.0f, target.y - 3.0f);  // the middle of the ring's band
  struct Placed {
    int32_t type;
    Z_Vector at;
  };
  for (const Placed& p : {Placed{kit::kDemoDecalPlain, centre}, Placed{kit::kDemoDecalTimed, beside},
                          Placed{kit::kDemoDecalPlain, Z_Vector{1, 1, 0, 1}}, Placed{kit::kDemoDecalPlain, wetScorch},
                          Placed{kit::kDemoDecalWater, wetRing}}) {
    GroundDecal* d = pool.GetGroundDecal(pool.CreateByType(0, p.type));
    ASSERT_NE(d, nullptr);
    d->SetPosition(p.at);
    const float size = p.type == kit::kDemoDecalWater ? 4.0f : 3.0f;
    d->SetBaseSize(Z_Vector{size, size, 1, 1});
  }
  // A deck 1.5 above the ground (a walkable surface; no model draws it) and a
  // scorch at its height: the scorch lies on the deck.
  const Z_Vector under = ground(target.x - 2.0f, target.y - 5.0f);
  const Z_Vector onDeck{under.x, under.y, under.z + 1.5f, 1.0f};
  {
    const float x0 = onDeck.x - 2.0f, x1 = onDeck.x + 2.0f, y0 = onDeck.y - 1.5f, y1 = onDeck.y + 1.5f;
    const Z_Vector v[4] = {{x0, y0, onDeck.z, 1}, {x1, y0, onDeck.z, 1}, {x1, y1, onDeck.z, 1}, {x0, y1, onDeck.z, 1}};
    const uint32_t corners[6] = {0, 1, 2, 0, 2, 3}, masks[2] = {1u << 9, 1u << 9};
    Z_Matrix identity;
    identity.Identity();
    ASSERT_TRUE(WalkableSurfaceManager::CreateSet()->Build(v, 4, corners, masks, 2, identity));
  }
  GroundDecalPool::SetWalkableSurfaceSource(&WalkableSurfaceTriangles::Instance());
  GroundDecal* deckMark = pool.GetGroundDecal(pool.CreateByType(0, kit::kDemoDecalPlain));
  ASSERT_NE(deckMark, nullptr);
  deckMark->SetPosition(onDeck);
  deckMark->SetBaseSize(Z_Vector{2, 2, 1, 1});
  const Shot marked = Frame(0);
  ASSERT_NE(bare.At(onDeck), 0u) << "the deck is in view";
  EXPECT_LT(marked.At(onDeck) & 0xFF, bare.At(onDeck) & 0xFF) << "the scorch lies on the deck";
  GroundDecalPool::SetWalkableSurfaceSource(nullptr);
  WalkableSurfaceManager::Reset();
  EXPECT_EQ(marked.At(beside), bare.At(beside)) << "not faded in at time 0";
  const uint32_t plain = bare.At(centre), scorch = marked.At(centre);
  EXPECT_NE(plain, scorch) << "the scorch shows under the target";
  EXPECT_LT(scorch & 0xFF, plain & 0xFF) << "and darkens the ground";
  EXPECT_EQ(marked.At(wetScorch), bare.At(wetScorch)) << "a scorch is not laid over water";
  EXPECT_NE(marked.At(onRing), bare.At(onRing)) << "the ring follows the water";
  int visible = 0;
  for (Z_Decal* d = pool.ActiveList().First(); d; d = pool.ActiveList().Next()) visible += d->visibleThisFrame;
  EXPECT_EQ(visible, 0) << "the draw pass clears what the culler marked";

  pool.Free();
  SObjectVisibilityCuller::Primary().Free();
  World::Battle().AttachTerrain(nullptr);
  TerrainPool::Release(handle);
  TerrainPool::Clear();
  GameCamera::Instance().LevelEnd();
  app.state = kStateStartUp;
  platform::SetBaseFolder("");
}

// A catapult's impacts leave their scorch marks where they fell, through
// the game's decal service: the heavy one's under the camera's target, a
// medium and a light one beside it.
TEST_F(DecalFrameGL, CatapultImpactsLeaveScorchMarks) {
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
  GroundDecalPool& pool = GroundDecalPool::Global();
  pool.Init(16, 722, 10000, WaterLeft, ShallowWater, 0);
  const float margins[4] = {0, 0, 0, 0};
  GameCamera::Instance().Setup(nullptr, 0, 0, 0, t->Width(), t->Depth(), margins);
  GameClock::Instance().gameTime = 0;
  CatapultGameServices::Install();

  fs::create_directories(folder_ + "/game");
  platform::SetBaseFolder(folder_ + "/game/");
  Application& app = Application::Instance();
  app.state = kStateBattle;
  app.foreground = 1;
  const Shot bare = Frame(0);
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  const auto ground = [&](float x, float y) { return Z_Vector{x, y, t->GetHeight(x, y), 1.0f}; };
  const Z_Vector heavy = ground(target.x, target.y), medium = ground(target.x + 6.0f, target.y + 2.0f),
                 light = ground(target.x - 5.0f, target.y - 2.0f);
  Catapult::OnImpact(Catapult::kHeavy, heavy, 0);
  Catapult::OnImpact(Catapult::kMedium, medium, 0);
  Catapult::OnImpact(Catapult::kLight, light, 0);
  EXPECT_EQ(pool.ActiveList().Count(), 4u) << "two for the heavy shot, one each for the others";
  const Shot scorched = Frame(0);
  for (const Z_Vector& at : {heavy, medium, light}) {
    const uint32_t before = bare.At(at), after = scorched.At(at);
    ASSERT_NE(before, 0u) << "on screen";
    EXPECT_LT(after & 0xFF, before & 0xFF) << at.x << " " << at.y << ": the ground is darker";
  }

  CatapultGameServices::Uninstall();
  pool.Free();
  SObjectVisibilityCuller::Primary().Free();
  World::Battle().AttachTerrain(nullptr);
  TerrainPool::Release(handle);
  TerrainPool::Clear();
  GameCamera::Instance().LevelEnd();
  app.state = kStateStartUp;
  platform::SetBaseFolder("");
}

}  // namespace
