// The demo battle as the game runs it, in a process of its own, headless on
// the GL device: start-up, the battle load, frames and ticks at the game's own
// pace, the unload and the shutdown. Its screenshots show the buildings as
// player 0 sees them: its armed tower with the turret turned toward the enemy
// and an arrow in flight, a selected barracks with its health bar and its
// markers in player 0's colour (an enemy tower's in player 1's), the ghost
// of an ordered store until work starts and the store rising once it has,
// the site ghost on a free quarry stone while a quarry is being placed, the
// shrine's standing stone in the colour of the player whose units took it,
// and a start building placed by the set-up's search beside player 0's start
// location.
//
// BuildingImages.* runs BuildingImagesRun.* in a child test program (a full
// start-up and shutdown would leave this process's engine state to the tests
// after it). The child keeps its screenshots in VORNS_BUILDING_IMAGES_DIR when
// set; VORNS_BUILDING_IMAGES_FRAMES sets the frames it draws after the shots
// (the sanitizer run asks for 1,000, on a 640 x 480 screen).
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingPlacementValidator.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "game/FogOfWar.h"
#include "buildings/VisualBuildingManager.h"
#include "control/GameCamera.h"
#include "tests/game/GameCameraView.h"
#include "control/GameMouse.h"
#include "database/DatabaseRecords.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "effects/ProjectileRecord.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_OrientedBox.h"
#include "foundation/Z_Quaternion.h"
#include "game/AppMain.h"
#include "tests/game/ChildGameRun.h"
#include "game/Application.h"
#include "game/ApplicationState.h"
#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "game/GameClock.h"
#include "game/FogOfWar.h"
#include "game/GameFrame.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/SkirmishStart.h"
#include "game/StartUp.h"
#include "hud/InGameInterface.h"
#include "net/GameCommands.h"
#include "platform/AppWindow.h"
#include "platform/BaseFolder.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_SkeletonInstance.h"
#include "scene/HandleLookups.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/KitModelDemo.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitSuborder.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

using childgame::BinaryDir;
using childgame::ChannelDistance;
using childgame::DifferingAround;
using childgame::Leans;
using childgame::Shot;

constexpr const char* kRunFlag = "VORNS_BUILDING_IMAGES_RUN";
// The building player 0's worker is ordered to build: a store.
constexpr int32_t kStoreType = 16;


// Frames drawn after the shots (VORNS_BUILDING_IMAGES_FRAMES), and the
// real-time bound they get: three seconds a frame, ten minutes at the least.
uint32_t ExtraFrames() {
  const char* frames = std::getenv("VORNS_BUILDING_IMAGES_FRAMES");
  return frames ? uint32_t(std::strtoul(frames, nullptr, 10)) : 0u;
}
int ExtraFramesBoundMs() { return int(std::max<uint64_t>(600000u, uint64_t(ExtraFrames()) * 3000u)); }

// ---- the parent ----

TEST(BuildingImages, TheDemoBattleShowsItsBuildingsAsThePlayerSeesThem) {
  childgame::RunInChildProgram(kRunFlag, "BuildingImagesRun.*", 240000 + (ExtraFrames() ? ExtraFramesBoundMs() : 0));
}

// ---- the child: the game in this process ----




// Pixels of the square of half side r around (x, y) that lean toward the
// colour in the shot but not in the shot before.
int NewlyColouredAround(const Shot& before, const Shot& after, int x, int y, int r, uint32_t colour) {
  int n = 0;
  for (int dy = -r; dy <= r; ++dy)
    for (int dx = -r; dx <= r; ++dx)
      n += after.OnScreen(x + dx, y + dy) && Leans(after.Pixel(x + dx, y + dy), colour) &&
           !Leans(before.Pixel(x + dx, y + dy), colour);
  return n;
}

bool Screen(const Z_Vector& world, int& x, int& y) {
  Z_Rasterizer::WorldToScreen(world, x, y);
  return true;
}

class BuildingImagesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    if (!PrepareGameFolder(kRunFlag, "VORNS_BUILDING_IMAGES_DIR")) GTEST_SKIP() << "runs in a process of its own (BuildingImages.*)";
    // The long sanitizer run draws its frames on the smallest screen (the
    // software rasterizer's fill takes most of a frame).
    if (ExtraFrames() > 0) std::ofstream(home_ + "/Vorns.ini") << "[VideoState]\nWidth=640\nHeight=480\nDepth=32\n";
  }


  static Building* FindBuilding(int32_t player, int32_t type) {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(player, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(player, cursor))
      if (b->GetType() == type) return b;
    return nullptr;
  }
  static Unit* FindUnit(int32_t player, int32_t type) {
    for (int32_t i = 0; i < UnitManager::kSlotCount; ++i) {
      Unit* u = UnitManager::GetUnitSlot(i);
      if (u && !object_handle::IsInactive(u->GetHandle()) && u->GetOwner() == player && u->GetTypeId() == type &&
          !u->IsDeadOrDying())
        return u;
    }
    return nullptr;
  }
  // Every unit drawn, or none (an undrawn unit keeps the alpha set here).
  static void ShowUnits(bool shown) {
    for (int32_t i = 0; i < UnitManager::kSlotCount; ++i)
      if (Unit* u = UnitManager::GetUnitSlot(i); u && !object_handle::IsInactive(u->GetHandle())) {
        u->hiddenFromDrawing = shown ? 0 : 1;
        if (!shown) u->drawAlpha = 0.0f;
      }
  }
  // A shot of the building in flight, where it is shown.
  static bool ArrowOf(const Building& tower, Z_Vector& at) {
    for (int32_t i = 0; i < int32_t(ProjectileManager::kRecordCount); ++i) {
      const ProjectileRecord* r = ProjectileManager::FindLiveRecord(i);
      if (!r || !r->engine || r->source != tower.GetHandle()) continue;
      const ProjectileInstance* shown = r->engine->link ? r->engine->link : r->engine;
      if (shown->state != ProjectileInstance::kFlying) continue;
      at = shown->position;
      at.w = 1.0f;
      return true;
    }
    return false;
  }

};

TEST_F(BuildingImagesRun, TheDemoBattleDrawsItsBuildings) {
  ASSERT_TRUE(StartDemoBattle(ExtraFrames() > 0 ? 640 : childgame::kShotWidth, ExtraFrames() > 0 ? 480 : childgame::kShotHeight));
  GameCamera& camera = GameCamera::Instance();
  SetSteepView(30.0f);

  // ---- placing a quarry: a site ghost on the free quarry stone only ----
  Building* quarry = FindBuilding(0, kit::kDemoQuarryType);
  ASSERT_NE(quarry, nullptr) << "player 0's quarry stands on the demo map";
  const Object* freeStone = nullptr;
  const Object* usedStone = nullptr;
  for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
    const Object* o = n->value;
    if (o->GetTypeId() != kit::kDemoQuarryStoneObject) continue;
    const bool under = std::fabs(o->position.x - quarry->position.x) < 1e-3f &&
                       std::fabs(o->position.y - quarry->position.y) < 1e-3f;
    (under ? usedStone : freeStone) = o;
  }
  ASSERT_NE(freeStone, nullptr);
  ASSERT_NE(usedStone, nullptr) << "the quarry stands on a stone";
  camera.SetTarget((freeStone->position.x + quarry->position.x) * 0.5f, freeStone->position.y - 4.0f);
  const Shot beforePlacing = TakeShot("quarry-before-placing");
  GameMouse::BeginBuildingPlacement(kit::kDemoQuarryType);
  ASSERT_TRUE(GameMouse::IsPlacing());
  GameMouse::UpdatePlacement();
  const GhostBuilding* siteGhost = GhostBuildingManager::FindSiteGhostAt(*freeStone);
  ASSERT_NE(siteGhost, nullptr) << "a site ghost on the free stone";
  EXPECT_TRUE(siteGhost->IsSiteGhost());
  EXPECT_EQ(GhostBuildingManager::FindSiteGhostAt(*usedStone), nullptr) << "none where the quarry stands";
  const Shot placing = TakeShot("quarry-placing");
  ASSERT_TRUE(placing.Valid() && beforePlacing.Valid());
  {
    int x = 0, y = 0;
    Screen(Z_Vector{freeStone->position.x, freeStone->position.y, freeStone->position.z + 2.0f, 1.0f}, x, y);
    ASSERT_TRUE(placing.OnScreen(x, y));
    EXPECT_GT(DifferingAround(beforePlacing, placing, x, y, 4), 10) << "the site ghost is drawn at " << x << "," << y;
  }
  GameMouse::CancelBuildingPlacement();
  EXPECT_EQ(GhostBuildingManager::FindSiteGhostAt(*freeStone), nullptr) << "leaving the mode takes it away";

  // ---- an ordered store: its ghost stays until work starts ----
  Unit* peasant = FindUnit(0, 0);
  ASSERT_NE(peasant, nullptr);
  Z_Vector site{peasant->position.x - 6.0f, peasant->position.y + 6.0f, 0.0f, 1.0f};
  float heading = 0.0f;
  ASSERT_TRUE(BuildingPlacementValidator::TestCursorPlacement(0, kStoreType, site, heading, peasant->position))
      << "a free spot for the store";
  Z_Quaternion facing;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, facing, heading);
  camera.SetTarget(site.x, site.y - 4.0f);
  const Shot beforeOrder = TakeShot("store-before-order");
  // The cursor leaves the ghost when the construct command goes out.
  ASSERT_NE(GameMouse::placementHooks.constructionOrdered, nullptr);
  GameMouse::placementHooks.constructionOrdered(kStoreType, site, facing);
  const GhostBuilding* ordered = nullptr;
  for (uint32_t i = 0; i < GhostBuildingManager::kPoolSize; ++i) {
    const GhostBuilding* g = GhostBuildingManager::Slot(i);
    if (g && !object_handle::IsInactive(g->GetHandle()) && g->GetType() == kStoreType && !g->IsSiteGhost()) ordered = g;
  }
  ASSERT_NE(ordered, nullptr) << "the ordered store' ghost";
  EXPECT_NEAR(ordered->position.x, site.x, 1e-3f);
  EXPECT_NEAR(ordered->position.y, site.y, 1e-3f);
  EXPECT_TRUE(ordered->IsFlashing());
  const ObjectHandle orderedGhost = ordered->GetHandle();
  const Shot orderedShot = TakeShot("store-ordered-ghost");
  ASSERT_TRUE(orderedShot.Valid() && beforeOrder.Valid());
  {
    int x = 0, y = 0;
    Screen(Z_Vector{site.x, site.y, site.z + 1.0f, 1.0f}, x, y);
    EXPECT_GT(DifferingAround(beforeOrder, orderedShot, x, y, 4), 10) << "the ghost is drawn at " << x << "," << y;
  }

  // ---- player 0's armed tower turns toward player 1's pair and shoots ----
  Building* tower = FindBuilding(0, kit::kDemoTowerType);
  ASSERT_NE(tower, nullptr);
  VisualBuilding* shown = VisualBuildingManager::Get(tower->visual);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(shown->HasModel());
  ASSERT_NE(tower->Weapons().Head(), nullptr);
  const BuildingWeapon* gun = tower->Weapons().Head()->value;
  camera.SetTarget(tower->position.x - 2.0f, tower->position.y - 3.0f);
  Z_Vector arrow;
  const auto turnedAndShooting = [&] {
    if (gun->GetCurrentTarget() == object_handle::kNone || !ArrowOf(*tower, arrow)) return false;
    const float off = BuildingWeapon::PlanarAngle(gun->GetDisplayFacing(), gun->GetAim());
    return std::fabs(off) < 0.05f && std::fabs(BuildingWeapon::PlanarAngle({0, -1, 0, 0}, gun->GetAim())) > 0.3f;
  };
  ASSERT_TRUE(RunUntil(turnedAndShooting)) << "the tower turns toward a target and shoots";
  // The visual's turret shows the shown facing: the turret bone of the drawn
  // copy turned by the angle from the model's front (0, -1).
  int arrowBeforeX = 0, arrowBeforeY = 0;
  Screen(arrow, arrowBeforeX, arrowBeforeY);
  const Shot firing = TakeShot("tower-firing");
  ASSERT_TRUE(firing.Valid());
  ASSERT_TRUE(ArrowOf(*tower, arrow)) << "the arrow is still in flight in the shot";
  {
    const int32_t bone = shown->Model().FindBoneByFlags(kit::kDemoTurretBoneFlag);
    ASSERT_GE(bone, 0);
    const Z_Matrix& m = shown->Model().GetSkeleton()->GetBoneMatrix(uint32_t(bone));
    const float angle = BuildingWeapon::PlanarAngle({0, -1, 0, 0}, gun->GetDisplayFacing());
    EXPECT_NEAR(m.m[0][0], std::cos(angle), 0.05f);
    EXPECT_NEAR(m.m[0][1], std::sin(angle), 0.05f);
  }
  int ax = 0, ay = 0;
  Screen(arrow, ax, ay);
  ASSERT_TRUE(firing.OnScreen(ax, ay)) << ax << "," << ay;
  {
    // The arrow is drawn: its spot differs from a shot of the same view once
    // it has landed. Frames pass while a shot is taken, so the spot is the
    // box over where the arrow was before and after the shot, with a margin.
    const int left = std::min(ax, arrowBeforeX) - 24, right = std::max(ax, arrowBeforeX) + 24;
    const int top = std::min(ay, arrowBeforeY) - 24, bottom = std::max(ay, arrowBeforeY) + 24;
    ASSERT_TRUE(RunUntil([&] { Z_Vector a; return !ArrowOf(*tower, a) || std::hypot(a.x - arrow.x, a.y - arrow.y, a.z - arrow.z) > 8.0f; }, 20000));
    camera.SetTarget(tower->position.x - 2.0f, tower->position.y - 3.0f);
    const Shot landed = TakeShot("tower-arrow-landed");
    ASSERT_TRUE(landed.Valid());
    int changed = 0;
    for (int y = top; y <= bottom; ++y)
      for (int x = left; x <= right; ++x)
        changed += firing.OnScreen(x, y) && ChannelDistance(firing.Pixel(x, y), landed.Pixel(x, y)) > 24;
    EXPECT_GT(changed, 40) << "the arrow in flight is drawn near " << ax << "," << ay;
  }
  int tx = 0, ty = 0;
  Screen(Z_Vector{tower->position.x, tower->position.y, tower->position.z + 5.0f, 1.0f}, tx, ty);
  ASSERT_TRUE(firing.OnScreen(tx, ty));
  {
    int cx = 0, cy = 0;
    Screen(Z_Vector{tower->position.x, tower->position.y, tower->position.z + 3.0f, 1.0f}, cx, cy);
    EXPECT_TRUE(firing.OnScreen(cx, cy));
    const uint32_t stone = firing.Pixel(cx, cy);
    EXPECT_GT(std::min({stone >> 16 & 255, stone >> 8 & 255, stone & 255}), 160u) << "the tower's column is drawn";
  }

  // ---- a selected barracks: its health bar ----
  Building* barracks = FindBuilding(0, kit::kDemoBarracksType);
  ASSERT_NE(barracks, nullptr);
  camera.SetTarget(barracks->position.x, barracks->position.y - 4.0f);
  const Shot unselected = TakeShot("barracks-unselected");
  barracks->Select();
  ASSERT_TRUE(RunUntil([&] { return barracks->GetHighlight() >= 1.0f; }, 20000));
  const Shot selected = TakeShot("barracks-selected");
  {
    // The bar goes to the interface with the barracks' health over its box.
    const auto& bars = InGameInterface::FrameBuildingBars();
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_NEAR(bars[0].health, barracks->GetHitPointFraction(), 1e-6f);
    EXPECT_FLOAT_EQ(bars[0].highlight, 1.0f);
    int x = 0, y = 0;
    Screen(barracks->position, x, y);
    EXPECT_LT(bars[0].bottom, float(y)) << "over the building";
    EXPECT_TRUE(float(x) > bars[0].left && float(x) < bars[0].right);
  }
  // Its four markers stand at the footprint's corners in its owner's colour;
  // an enemy building's in the enemy's: the two sides' selections differ.
  const auto markerPixels = [&](const Shot& before, const Shot& after, const Building& b) {
    Z_OrientedBox footprint;
    b.GetFootprintBox(footprint);
    Z_Vector at[4];
    Z_Quaternion turns[4];
    VisualBuildingManager::MarkerPlacements(b.position, b.rotation,
                                            std::fmax(footprint.halfExtents.x, footprint.halfExtents.y), at, turns);
    const uint32_t colour = PlayerManager::GetPlayer(b.GetOwner())->colour & 0xFFFFFFu;
    int n = 0;
    for (Z_Vector& corner : at) {
      int x = 0, y = 0;
      Screen(Z_Vector{corner.x, corner.y, b.position.z + 1.0f, 1.0f}, x, y);
      n += NewlyColouredAround(before, after, x, y, 10, colour);
    }
    return n;
  };
  const uint32_t red = PlayerManager::GetPlayer(0)->colour & 0xFFFFFFu;
  const uint32_t blue = PlayerManager::GetPlayer(1)->colour & 0xFFFFFFu;
  ASSERT_FALSE(Leans(red, blue) || Leans(blue, red)) << "the demo's first two players differ in colour";
  ASSERT_TRUE(selected.Valid() && unselected.Valid());
  EXPECT_GT(markerPixels(unselected, selected, *barracks), 20) << "player 0's markers in its colour";
  barracks->Deselect();
  Building* enemy = FindBuilding(1, kit::kDemoTowerType);
  ASSERT_NE(enemy, nullptr);
  // It stands on the far bank, out of player 0's sight: its ground is
  // revealed, as a scout would, so that it is drawn.
  FogOfWar& fog = FogOfWar::Instance();
  fog.AddRevealArea(0, enemy->position.x, enemy->position.y, 12.0f * fog.Spacing());
  const VisualBuilding* enemyShown = VisualBuildingManager::Get(enemy->visual);
  ASSERT_NE(enemyShown, nullptr);
  ASSERT_TRUE(RunUntil([&] { return enemyShown->IsSeen() && enemyShown->IsShown(); }, 60000)) << "the enemy tower seen";
  camera.SetTarget(enemy->position.x, enemy->position.y - 4.0f);
  // Units wear their owner's colour: one walking past the tower between the
  // two shots would put the colours the marker checks look for at its corners.
  ShowUnits(false);
  const Shot enemyUnselected = TakeShot("enemy-tower-unselected");
  enemy->Select();
  ASSERT_TRUE(RunUntil([&] { return enemy->GetHighlight() >= 1.0f; }, 20000));
  const Shot enemySelected = TakeShot("enemy-tower-selected");
  ASSERT_TRUE(enemySelected.Valid() && enemyUnselected.Valid());
  EXPECT_GT(markerPixels(enemyUnselected, enemySelected, *enemy), 20) << "player 1's markers in its colour";
  {
    // Not in player 0's: the same corners hold no newly red pixels.
    Z_Vector at[4];
    Z_Quaternion turns[4];
    Z_OrientedBox footprint;
    enemy->GetFootprintBox(footprint);
    VisualBuildingManager::MarkerPlacements(enemy->position, enemy->rotation,
                                            std::fmax(footprint.halfExtents.x, footprint.halfExtents.y), at, turns);
    int reds = 0;
    for (Z_Vector& corner : at) {
      int x = 0, y = 0;
      Screen(Z_Vector{corner.x, corner.y, enemy->position.z + 1.0f, 1.0f}, x, y);
      reds += NewlyColouredAround(enemyUnselected, enemySelected, x, y, 10, red);
    }
    EXPECT_LT(reds, 5);
  }
  ShowUnits(true);
  enemy->Deselect();

  // ---- the place of power: the start units by the east bank take the
  // shrine, and its standing stone shows their player's colour ----
  const PlaceOfPower* shrine = nullptr;
  for (const PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p))
    if (p->object != object_handle::kNone) shrine = p;
  ASSERT_NE(shrine, nullptr) << "the standing stone carries the shrine";
  ASSERT_TRUE(RunUntil([&] { return shrine->owner == 1; }, 60000)) << "player 1's units take the shrine";
  const Z_Vector stone = shrine->GetPosition();
  // The stone stands where player 0 has not looked: the fog goes, as a
  // script switches it off.
  FogOfWar::Instance().DisableFogOfWar(false);
  camera.SetTarget(stone.x, stone.y - 4.0f);
  const Shot captured = TakeShot("shrine-captured");
  ASSERT_TRUE(captured.Valid());
  {
    int x = 0, y = 0;
    // The band above its foot: player 1's building stands in front of it,
    // the stone's top shows over it.
    Screen(Z_Vector{stone.x, stone.y, stone.z, 1.0f}, x, y);
    ASSERT_TRUE(captured.OnScreen(x, y));
    int owned = 0, other = 0;
    for (int dy = -160; dy <= 0; ++dy)
      for (int dx = -6; dx <= 6; ++dx) {
        owned += Leans(captured.Pixel(x + dx, y + dy), blue);
        other += Leans(captured.Pixel(x + dx, y + dy), red);
      }
    EXPECT_GT(owned, 40) << "the stone in player 1's colour at " << x << "," << y;
    EXPECT_EQ(other, 0);
  }

  // ---- the ordered store: work starts and its ghost fades ----
  const auto workStarted = [&] {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(0, cursor))
      if (b->GetType() == kStoreType && b->GetState() == Building::kUnderConstruction &&
          std::fabs(b->position.x - site.x) < 0.5f && std::fabs(b->position.y - site.y) < 0.5f)
        return true;
    return false;
  };
  // Meanwhile (the command still on its way round the session) the ghost
  // waits where it was put.
  const GhostBuilding* waiting = GhostBuildingManager::Get(orderedGhost);
  ASSERT_NE(waiting, nullptr) << "the ghost stays while the command is on its way";
  EXPECT_FALSE(workStarted());
  // The construct command goes out for the selected worker: in its turn the
  // worker takes the order, lays out the site and starts work; the ghost
  // fades and the new store is shown through a visual that mirrors the
  // building site. The build is hastened as a script hastens it (the
  // store would take 45 s).
  const float pace = Building::ConstructionTimeMultiplier();
  Building::SetConstructionTimeMultiplier(0.3f);
  ASSERT_NE(peasant = FindUnit(0, 0), nullptr);
  const ObjectHandle worker = peasant->GetHandle();
  GameCommands::AddDeselectAllUnitsCommand();
  GameCommands::AddSelectUnitCommand(uint32_t(worker));
  GameCommands::AddConstructBuildingCommand(0, false, kStoreType, site.x, site.y, facing);
  const auto workerState = [&] {
    const Unit* u = GetUnitByHandle(worker);
    std::string text = "worker ";
    if (!u) return text + "gone";
    const UnitSuborder* sub = u->orderController.GetFrontSuborder();
    return text + "at " + std::to_string(u->position.x) + "," + std::to_string(u->position.y) + " order " +
           std::to_string(u->orderController.GetFrontOrderType()) + " suborder " +
           std::to_string(sub ? sub->type : -1) + (u->IsDeadOrDying() ? " dead" : "");
  };
  ASSERT_TRUE(TickUntil(workStarted, 120000)) << "work started on the store: " << workerState();
  const GhostBuilding* fading = GhostBuildingManager::Get(orderedGhost);
  EXPECT_TRUE(!fading || fading->GetState() >= GhostBuilding::kFading) << "the ghost fades once work starts";
  Building* rising = nullptr;
  {
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(0, cursor))
      if (b->GetType() == kStoreType && std::fabs(b->position.x - site.x) < 0.5f && std::fabs(b->position.y - site.y) < 0.5f)
        rising = b;
  }
  ASSERT_NE(rising, nullptr);
  VisualBuilding* look = VisualBuildingManager::Get(rising->visual);
  ASSERT_NE(look, nullptr) << "the new store is shown through a visual";
  ASSERT_TRUE(look->HasModel());
  EXPECT_EQ(look->GetState(), int32_t(Building::kUnderConstruction)) << "the visual mirrors the building site";
  // The worker walks to its spot at the site and works there.
  ASSERT_TRUE(TickUntil([&] { const Unit* u = GetUnitByHandle(worker); return u && rising->HasWorker(u); }, 60000))
      << "the worker works on it: " << workerState();

  // ---- the store rises: its visual follows the building's construction
  // looks, each standing higher out of the ground, and the shots show it
  // growing ----
  const auto baseHeight = [&] {
    const int32_t bone = 0;  // the base bone carries the whole block
    return look->Model().GetSkeleton()->GetBoneMatrix(uint32_t(bone)).m[3][2];
  };
  const auto mirrored = [&] { return look->Model().GetAnimationSet() == rising->GetModelInstance()->GetAnimationSet(); };
  ASSERT_TRUE(RunUntil(mirrored, 20000));
  camera.SetTarget(site.x, site.y - 4.0f);
  const Shot low = TakeShot("store-work-started");
  const float lowBase = baseHeight();
  const float lowFraction = rising->GetHitPointFraction();
  EXPECT_LT(lowFraction, 0.66f);
  // The ticks at the game's pace, then frames until the visual follows.
  ASSERT_TRUE(TickUntil([&] { return rising->GetHitPointFraction() >= 0.7f; }, 120000))
      << "the store is two thirds built, at " << rising->GetHitPointFraction() << ": " << workerState();
  ASSERT_TRUE(RunUntil(mirrored, 20000));
  const Shot high = TakeShot("store-risen");
  const float highBase = baseHeight();
  ASSERT_TRUE(low.Valid() && high.Valid());
  EXPECT_GT(highBase - lowBase, 0.9f) << "the block stands higher: from " << lowBase << " to " << highBase;
  {
    // The far edge of the risen block's top: above the low look's top, so
    // only the later shot shows the block there.
    Z_OrientedBox box;
    rising->GetFootprintBox(box);
    const float top = box.centre.z + box.halfExtents.z - kit::kDemoConstructionDepths[2] - 0.2f;
    int x = 0, y = 0;
    Screen(Z_Vector{box.centre.x, box.centre.y + 0.9f * box.halfExtents.y, top, 1.0f}, x, y);
    ASSERT_TRUE(high.OnScreen(x, y));
    EXPECT_GT(DifferingAround(low, high, x, y, 4), 10) << "the risen wall is drawn at " << x << "," << y;
  }
  ASSERT_TRUE(TickUntil([&] { return rising->GetState() == Building::kComplete; }, 120000)) << "the store is built";
  Building::SetConstructionTimeMultiplier(pace);

  // ---- a start building, as a skirmish's set-up places it: the search
  // finds a pose by player 0's start location clear of the buildings,
  // objects and units already there, and the hall is drawn there ----
  {
    Player* p0 = PlayerManager::GetPlayer(0);
    ASSERT_NE(p0, nullptr);
    // The demo map's first start location, on the west bank of the ford
    // among player 0's units, banner and wellspring (the battle keeps no
    // start markers once loaded).
    p0->startPosition = Z_Vector{16.0f, 32.0f, 0.0f, 1.0f};
    camera.SetTarget(p0->startPosition.x, p0->startPosition.y - 4.0f);
    const Shot before = TakeShot("start-building-before");
    GameSetup setup;
    setup.ResetSlots();
    setup.slots[0].occupied = 1;
    const int32_t type = p0->side == 2 ? SkirmishStart::kSideTwoStartBuilding : SkirmishStart::kSideOneStartBuilding;
    const Building* earlier = FindBuilding(0, type);
    ASSERT_EQ(SkirmishStart::PlaceStartBuildings(setup), 1);
    const Building* hall = nullptr;
    BuildingManager::Cursor cursor;
    for (Building* b = BuildingManager::FirstBuildingOfPlayer(0, cursor); b;
         b = BuildingManager::NextBuildingOfPlayer(0, cursor))
      if (b->GetType() == type && b != earlier) hall = b;
    ASSERT_NE(hall, nullptr);
    Z_OrientedBox box;
    hall->GetFootprintBox(box);
    box.orientation = hall->rotation;
    for (auto* n = ObjectManager::Instance().ActiveList().Head(); n; n = n->next) {
      const Object* o = n->value;
      EXPECT_GT(std::hypot(o->position.x - hall->position.x, o->position.y - hall->position.y),
                std::fmin(box.halfExtents.x, box.halfExtents.y))
          << "object type " << o->GetTypeId() << " under the hall";
    }
    const Shot after = TakeShot("start-building");
    ASSERT_TRUE(before.Valid() && after.Valid());
    int x = 0, y = 0;
    Screen(Z_Vector{hall->position.x, hall->position.y, hall->position.z + 1.0f, 1.0f}, x, y);
    ASSERT_TRUE(after.OnScreen(x, y));
    EXPECT_GT(DifferingAround(before, after, x, y, 4), 10) << "the hall is drawn at " << x << "," << y;
  }

  // The sanitizer run's frames, their pace reported.
  const uint32_t first = GameFrame::framesDrawn, until = first + ExtraFrames();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(RunUntil([&] { return GameFrame::framesDrawn >= until; }, ExtraFramesBoundMs()));
  if (ExtraFrames() > 0)
    std::printf("%u frames in all, %u more in %lld s, game time %u ms\n", GameFrame::framesDrawn,
                GameFrame::framesDrawn - first,
                static_cast<long long>(std::chrono::duration_cast<std::chrono::seconds>(
                                           std::chrono::steady_clock::now() - start).count()),
                GameClock::Instance().gameTime);
}

}  // namespace
