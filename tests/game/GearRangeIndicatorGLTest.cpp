// The range indicator of aimed battle gear drawn headless on the GL device by
// the battle frame: a pulsing ring under its carrier for gear used at the
// carrier, and at the mouse's ground point for gear aimed at a target.
#include <gtest/gtest.h>

#include "control/GameMouse.h"
#include "game/BattleGearRangeIndicator.h"
#include "game/GameClock.h"
#include "game/GroundDecal.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "scene/SpatialIndexes.h"
#include "tests/game/DecalGroundFrameGL.h"
#include "tests/units/UnitManagerFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitDecal.h"

namespace {

bool NoWater(float, float) { return false; }
float NoDepth(float, float) { return 0.0f; }

using decalgl::Shot;
constexpr float kWideRadius = 18.0f;

class GearRangeIndicatorGL : public decalgl::DecalGroundFrameGL {
 protected:
  GearRangeIndicatorGL() : DecalGroundFrameGL("/tmp/vorns-gear-range-gl-XXXXXX") {}
  void SetUp() override {
    DecalGroundFrameGL::SetUp();
    if (HasFatalFailure()) return;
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
    // Gear type 2: used at the carrier, a range 36 units across, wider than
    // a pool of the default room holds.
    auto& wide = kdb.Add<86>();
    wide.targetingKind = 0;
    wide.targetFilter = wide.firstEntry = -1;
    wide.showIndicator = 1;
    wide.indicatorRadius = kWideRadius;
    wide.indicatorDecalType = int32_t(ring.id);
    kdb.Add<26>().roams = 2;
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
    DecalGroundFrameGL::TearDown();
  }
  // One frame at a render time of our choosing (the clock held still there).
  Shot Frame(uint32_t time) {
    RenderTime& render = GameClock::Instance().renderTime;
    render.frozen = 1;
    render.current = time;
    return DecalGroundFrameGL::Frame(time);
  }
};

TEST_F(GearRangeIndicatorGL, PulsesUnderItsCarrierAndAtTheMouse) {
  ASSERT_NO_FATAL_FAILURE(LoadDemoTerrain(4, 1000, NoWater, NoDepth));
  ASSERT_TRUE(SpatialIndexes::SizeForMap(terrain_->Width(), terrain_->Depth()));
  InstallManagerServices();
  ASSERT_TRUE(UnitManager::Init());
  UnitManager::LevelInit();
  ASSERT_TRUE(BattleGearDefinitions::Build() && BattleGearInstancePool::Init() && BattleGearManager::Init());
  ASSERT_TRUE(BattleGearRangeIndicator::Init());

  EnterBattle();
  const Shot bare = Frame(0);
  const Shot bareLater = Frame(500);
  Z_Vector eye, target;
  GameCamera::Instance().GetEyeAndTarget(eye, target);
  // The ring's band lies at 0.725 of the decal's half size (3 here).
  const float band = 0.725f * 3.0f;
  const Z_Vector carrier = Ground(target.x - 4.0f, target.y), mouse = Ground(target.x + 4.0f, target.y);
  const Z_Vector onCarrierRing = Ground(carrier.x + band, carrier.y), onMouseRing = Ground(mouse.x + band, mouse.y);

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

  // A wide range still draws: its ring crosses the view on both sides of
  // the carrier (the pool grows for it).
  BattleGearSlot* wide = BattleGearManager::CreateUnitSlot(unit, 2);
  ASSERT_NE(wide, nullptr);
  const float wideBand = 0.725f * kWideRadius;
  const Z_Vector onWideRing[2] = {Ground(carrier.x, carrier.y + wideBand), Ground(carrier.x, carrier.y - wideBand)};
  BattleGearManager::ShowRangeIndicator(wide, 2000);
  const Shot wideShot = Frame(2500);
  for (const Z_Vector& p : onWideRing) {
    int sx = -1, sy = -1;
    Z_Rasterizer::WorldToScreen(p, sx, sy);
    ASSERT_TRUE(sx >= 0 && sx < 320 && sy >= 0 && sy < 240) << "the ring's band is in view";
    EXPECT_NE(wideShot.At(p), bare.At(p)) << "the wide ring shows";
  }
  BattleGearManager::ShowRangeIndicator(nullptr, 0);
  GameMouse::ClearGroundPoint();
  GameClock::Instance().renderTime.frozen = 0;
  GameClock::Instance().renderTime.current = 0;

  // The indicator and the unit leave the culler before it goes.
  BattleGearRangeIndicator::Shutdown();
  BattleGearManager::Reset();
  UnitManager::Shutdown();
  LeaveBattle();
}

}  // namespace
