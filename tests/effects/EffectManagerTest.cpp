// The effect manager: its gates, systems, pools, attachments, fog, script
// kills and the map's placed effects, over kit-built definitions and a small
// effect-type table.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "database/Database.h"
#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectInstance.h"
#include "effects/EffectManager.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "effects/EffectWorldHooks.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "foundation/Z_StringArray.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelRecords.h"
#include "scene/HandleLookups.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitModelFiles.h"
#include "tools/kit/QvxWriter.h"

namespace {

// The effect types of the fixture: row n plays entry n of the archive.
enum Type : uint32_t {
  kPlain = 0,    // 100 ms, no emitters
  kDetail70,     // minimum detail 70
  kMature,       // mature flag
  kAlternate,    // system 3
  kLast,         // system 4
  // SetUp gives the looping flame to this type and to those after it, and the brief definition to
  // those before it, so a new type's place in this list decides which definition it plays.
  kLooping,      // looping flame
  kFogShaded,    // looping, fog shaded
  kFogFaded,     // looping, fog faded
  kTypeRows      // rows of the table; types from here on have none
};

// The world the hooks show: units by handle, a fog of war, a 512 x 256 map.
struct FakeWorld {
  // Erasing an entry is how a test makes a unit vanish: findUnit then answers false.
  std::map<ObjectHandle, EffectUnitView> units;
  std::map<int32_t, Z_Matrix> flights;  // projectiles in flight by id
  bool mature = false;
  bool shroud = false, unrevealed = false;
  float visibility = 1.0f, shade = 1.0f;
  uint32_t time = 0;
};
// The hooks capture nothing and read this global each time they are called, so a test changes the
// world by assigning to a field. SetUp puts a fresh one in place, so no unit, flight or fog
// setting carries over from the test before.
FakeWorld g_world;

void FixedView(Z_Vector& eye) { eye = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f}; }
// Whatever is asked about counts as in view, so this answer doesn't depend on where a test puts
// its effects. The marks set with MarkVisible are a separate matter, and the tests set those
// themselves.
bool AllInView(const Z_Vector&, float) { return true; }

void InstallWorld() {
  EffectWorldHooks h;
  // False means there is no such unit, and out is then left as it was. The attachment test relies
  // on that answer to end the effects of an erased unit.
  h.findUnit = [](ObjectHandle u, EffectUnitView& out) {
    auto it = g_world.units.find(u);
    if (it == g_world.units.end()) return false;
    out = it->second;
    return true;
  };
  h.projectileMatrix = [](int32_t id, Z_Matrix& out) {
    auto it = g_world.flights.find(id);
    if (it == g_world.flights.end()) return false;
    out = it->second;
    return true;
  };
  // The two heights differ on purpose: an effect that snaps to 3 used the terrain, one that snaps
  // to 2 used the walkable surface. Keep them apart, and unlike the heights the tests give their
  // units and flights.
  h.terrainHeight = [](float, float) { return 3.0f; };
  h.walkableHeight = [](const Z_Vector&, int32_t) { return 2.0f; };
  // Width and depth differ, so a clamp that mixed up the axes would show in the position test.
  h.mapSize = [](float& w, float& d) {
    w = 512.0f;
    d = 256.0f;
    return true;
  };
  h.fogShroudOn = [] { return g_world.shroud; };
  h.isUnrevealedAt = [](float, float) { return g_world.unrevealed; };
  h.visibilityAt = [](float, float) { return g_world.visibility; };
  h.shadeAt = [](float, float) { return g_world.shade; };
  h.matureContentOn = [] { return g_world.mature; };
  h.gameTime = [] { return g_world.time; };
  EffectWorldHooks::Install(h);
}

kit::EffectDesc LoopingFlame() {
  kit::EffectDesc flame = kit::DemoEffects()[kit::kDemoFlames].effect;
  // Lights go and only the first emitter stays, since resize cuts the list from its end. This
  // relies on the sprite emitter being the first in the demo effect.
  flame.lights.clear();
  flame.emitters.resize(1);  // the sprites only
  return flame;
}

class EffectManagerTest : public ::testing::Test {
 protected:
  // A failed ASSERT in here skips the test body, but TearDown still runs, so its calls must also
  // cope with a fixture that was only partly set up.
  void SetUp() override {
    g_world = FakeWorld{};
    kit::EffectDesc brief;
    brief.duration = 100;
    for (uint32_t t = 0; t < kTypeRows; ++t) {
      const bool looping = t >= kLooping;
      // Entries are added in type order, so entry n belongs to type n. The one-letter names run
      // from "a" for type 0 to "h" for type 7, which keeps them distinct.
      writer.Add(u"", std::u16string(1, char16_t(u'a' + t)), kit::BuildEffect(looping ? LoopingFlame() : brief),
                 false);
    }
    // The archive is made from the writer once all entries are in it; an entry added later would
    // need a new archive.
    archive = std::make_unique<KitArchiveFile>(writer);
    ASSERT_NE(archive->Get(), nullptr);

    kit::KitDatabase db;
    for (uint32_t t = 0; t < kTypeRows; ++t) {
      EffectTypeRecord& r = db.Add<6>();
      r.minimumDetail = t == kDetail70 ? 70 : 0;
      r.mature = t == kMature;
      // The kLast type carries both system flags, kAlternate only this one. TypesChooseTheirSystem
      // expects the first in system 4 and the second in system 3, so the lastSystem flag decides
      // between them.
      r.alternateSystem = t == kAlternate || t == kLast;
      r.lastSystem = t == kLast;
      r.fogShaded = t == kFogShaded;
      r.fogFaded = t == kFogFaded;
    }
    const std::vector<uint8_t> table = db.TableBytes(6);
    ASSERT_TRUE(Database::Instance().ReadTable(6, table.data(), table.size()));

    ASSERT_TRUE(EffectVisuals::Init());
    EffectDefinitionCache::Instance().SetArchive(405, archive->Get());
    EffectSystem::SetViewServices(FixedView, AllInView);
    InstallWorld();
    // The full setting, 100 percent, lets even kDetail70 play. It is set for each test because the
    // detail test ends on another setting.
    EffectManager::SetEffectDetail(2);
    // The manager starts last, when the type table, the visuals, the archive, the view services
    // and the world hooks are all in place.
    ASSERT_TRUE(EffectManager::Init());
  }
  void TearDown() override {
    // The manager goes first, while the hooks, the definition cache and the visuals it works with
    // are still there.
    EffectManager::Shutdown();
    EffectWorldHooks::Uninstall();
    EffectSystem::SetViewServices(nullptr, nullptr);
    // The cache holds a plain pointer to the archive, and the fixture's members are destroyed only
    // after TearDown, so the pointer is taken out here before the archive dies.
    EffectDefinitionCache::Instance().SetArchive(0, nullptr);
    EffectVisuals::Shutdown();
    Database::Instance().Clear();
  }
  // Both updates at a time.
  static void UpdateAt(uint32_t time) {
    // The gameTime hook reads this clock, so it has to agree with the time passed to the two
    // updates below.
    g_world.time = time;
    EffectManager::UpdateEffects(time);
    EffectManager::UpdatePooledEffects(time);
  }

  kit::QvxWriter writer;
  std::unique_ptr<KitArchiveFile> archive;
};

TEST_F(EffectManagerTest, DetailGateComparesTheTypesMinimumWithThePercentage) {
  struct Case {
    int32_t setting;
    uint32_t percent;
    bool plays;
  };
  // Anything but 0..2 counts as the medium setting.
  for (const Case& c : {Case{0, 33, false}, Case{1, 66, false}, Case{2, 100, true}, Case{-1, 66, false},
                        Case{3, 66, false}}) {
    SCOPED_TRACE(c.setting);
    EffectManager::SetEffectDetail(c.setting);
    EXPECT_EQ(EffectManager::GetEffectDetail(), c.percent);
    // The type asks for at least 70: the low and medium settings give 33 and 66 and refuse it, the
    // high one gives 100 and lets it play.
    EXPECT_EQ(EffectManager::PlayEffectAtPosition(kDetail70, Z_Vector{5, 5, 0, 1}) != nullptr, c.plays);
    // A minimum of 0 passes at each setting, which shows that a refusal above comes from the
    // type's minimum and not from the setting alone.
    EXPECT_NE(EffectManager::PlayEffectAtPosition(kPlain, Z_Vector{5, 5, 0, 1}), nullptr);
  }
}

TEST_F(EffectManagerTest, MatureGateLetsPositionedPlaysThroughOnlyWithMatureContentOn) {
  // The attached plays need a unit that can be found; without this one a null result could come
  // from the missing unit instead of the gate.
  g_world.units[77] = EffectUnitView{};
  struct Case {
    const char* play;
    // The entry points take different arguments, so each is wrapped in a lambda that captures
    // nothing and converts to this plain function pointer.
    EffectInstance* (*make)(uint32_t type);
    bool whenOn, whenOff;
  };
  // The expected answers fall into two opposite groups: the positioned and attached plays make a
  // flagged effect only with mature content on, CreateEffect and PlayPooledEffect only with it
  // off. A change to the gate must keep each entry point in its group.
  const Case cases[] = {
      {"CreateEffect", [](uint32_t t) { return EffectManager::CreateEffect(t); }, false, true},
      {"PlayEffectAtPosition", [](uint32_t t) { return EffectManager::PlayEffectAtPosition(t, Z_Vector{5, 5, 0, 1}); },
       true, false},
      {"PlayEffectAttached",
       [](uint32_t t) { return EffectManager::PlayEffectAttached(t, 77, Z_Vector{}, Z_Quaternion{}, 0); }, true, false},
      {"PlayEffectAttachedToBone",
       [](uint32_t t) { return EffectManager::PlayEffectAttachedToBone(t, 77, Z_Vector{}, Z_Quaternion{}, 0, 0, 0); },
       true, false},
      {"PlayPooledEffect", [](uint32_t t) { return EffectManager::PlayPooledEffect(t, Z_Vector{5, 5, 0, 1}); }, false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.play);
    g_world.mature = true;
    EXPECT_EQ(c.make(kMature) != nullptr, c.whenOn);
    g_world.mature = false;
    EXPECT_EQ(c.make(kMature) != nullptr, c.whenOff);
    EXPECT_NE(c.make(kPlain), nullptr);  // unflagged types play either way
  }
}

TEST_F(EffectManagerTest, TypesChooseTheirSystemAndPooledPlaysUseTheSecond) {
  const Z_Vector at{5, 5, 0, 1};
  struct Case {
    uint32_t type;
    uint32_t system;
  };
  for (const Case& c : {Case{kPlain, 1}, Case{kAlternate, 3}, Case{kLast, 4}}) {
    EffectInstance* e = EffectManager::PlayEffectAtPosition(c.type, at);
    ASSERT_NE(e, nullptr);
    // The system is found through the effect's owner, compared by address. GetSystem counts from
    // 1, not from 0.
    EXPECT_EQ(e->GetEffect()->GetOwner(), &EffectManager::GetSystem(c.system)) << c.type;
  }
  EffectInstance* pooled = EffectManager::PlayPooledEffect(kAlternate, at);
  ASSERT_NE(pooled, nullptr);
  // The same type went to system 3 above when played by position; a pooled play ignores the type's
  // system flags and lands in system 2.
  EXPECT_EQ(pooled->GetEffect()->GetOwner(), &EffectManager::GetSystem(2));
}

TEST_F(EffectManagerTest, TypesWithoutADefinitionOrARowCreateNothing) {
  const Z_Vector at{5, 5, 0, 1};
  // The list starts at the first type past the table and ends at the largest 32-bit value, where
  // careless arithmetic on the type would wrap around.
  for (uint32_t type : {uint32_t(kTypeRows), 404u, 405u, 100000u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(type);
    EXPECT_EQ(EffectManager::CreateEffect(type), nullptr);
    EXPECT_EQ(EffectManager::PlayEffectAtPosition(type, at), nullptr);
    EXPECT_EQ(EffectManager::PlayPooledEffect(type, at), nullptr);
  }
  // A refused play must not leave a slot taken.
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
}

TEST_F(EffectManagerTest, PositionsAreClampedIntoTheMap) {
  EffectInstance* e = EffectManager::CreateEffect(kPlain);
  ASSERT_NE(e, nullptr);
  // The map is 512 by 256, and the clamp keeps 0.01 inside each edge: x -5 becomes 0.01 and y 300
  // becomes 255.99. The height is not clamped and stays 7.
  e->SetPosition(Z_Vector{-5.0f, 300.0f, 7.0f, 1.0f});
  EXPECT_FLOAT_EQ(e->position.x, 0.01f);
  EXPECT_FLOAT_EQ(e->position.y, 255.99f);
  EXPECT_EQ(e->position.z, 7.0f);
  e->SetPositionXYZ(600.0f, -1.0f, -2.0f);
  // These checks read the effect rather than the instance, so they also show that the setter
  // passes the clamped position on: 600 becomes 511.99.
  EXPECT_FLOAT_EQ(e->GetEffect()->position.x, 511.99f);
  EXPECT_FLOAT_EQ(e->GetEffect()->position.y, 0.01f);
  EXPECT_EQ(e->GetEffect()->position.z, -2.0f);
}

TEST_F(EffectManagerTest, PoolsRefuseThe1001stAndThe33rdPlay) {
  const Z_Vector at{5, 5, 0, 1};
  std::vector<EffectInstance*> made;
  // No update runs between the plays, so none of these 100 ms effects can end and give its slot
  // back while the pool fills.
  for (uint32_t i = 0; i < EffectManager::kInstanceCount; ++i) made.push_back(EffectManager::PlayEffectAtPosition(kPlain, at));
  EXPECT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
  EXPECT_EQ(EffectManager::PlayEffectAtPosition(kPlain, at), nullptr);
  // Positioned plays and CreateEffect draw on the same pool, so both fail once it is full.
  EXPECT_EQ(EffectManager::CreateEffect(kPlain), nullptr);
  // The pooled effects have slots of their own and can still be had while the ordinary pool is
  // exhausted.
  for (uint32_t i = 0; i < EffectManager::kPooledCount; ++i) EXPECT_NE(EffectManager::PlayPooledEffect(kPlain, at), nullptr);
  EXPECT_EQ(EffectManager::PlayPooledEffect(kPlain, at), nullptr);
  // Kind 3 handles with the slot as index reach every instance, the pooled ones too.
  EffectInstance* last = EffectManager::GetInstance(EffectManager::kSlotCount - 1);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(object_handle::KindOf(last->GetHandle()), uint32_t(object_handle::kEffectInstance));
  EXPECT_EQ(GetEffectInstanceByHandle(last->GetHandle()), last);
  EXPECT_EQ(GetEffectInstanceByHandle(made[7]->GetHandle()), made[7]);
}

TEST_F(EffectManagerTest, ARepeatedOrMismatchedReleaseFreesNothingTwice) {
  const Z_Vector at{5, 5, 0, 1};
  EffectInstance* a = EffectManager::CreateEffect(kPlain);
  EffectInstance* pooled = EffectManager::PlayPooledEffect(kPlain, at);
  ASSERT_NE(a, nullptr);
  // The handle is kept from before the release, to check later that it no longer leads to an
  // instance.
  const ObjectHandle stale = a->GetHandle();
  EffectManager::ReleasePooledEffect(a);  // not a pooled instance
  EXPECT_EQ(EffectManager::ActiveCount(), 1u);
  EffectManager::ReleaseEffect(pooled);  // nor this an ordinary one
  EXPECT_EQ(EffectManager::PooledActiveCount(), 1u);
  EffectManager::ReleaseEffect(a);
  EffectManager::ReleaseEffect(a);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  EXPECT_EQ(GetEffectInstanceByHandle(stale), nullptr);
  EXPECT_FALSE(EffectManager::KillEffect(stale));
  // Had the slot gone onto the free list twice, two plays would share it.
  std::vector<EffectInstance*> made;
  for (uint32_t i = 0; i < EffectManager::kInstanceCount; ++i) made.push_back(EffectManager::PlayEffectAtPosition(kPlain, at));
  // Sorting brings equal pointers next to each other, where adjacent_find can spot a slot that was
  // handed out twice.
  std::sort(made.begin(), made.end());
  EXPECT_EQ(std::adjacent_find(made.begin(), made.end()), made.end());
  // That all plays succeed shows the opposite too: the releases lost no slot from the free list.
  EXPECT_EQ(std::count(made.begin(), made.end(), nullptr), 0);
}

TEST_F(EffectManagerTest, PlayedOutEffectsAreAllReleasedInOneWalk) {
  const Z_Vector at{5, 5, 0, 1};
  // Fifty effects end together, so the walk has to release many entries from the list it is going
  // through without skipping any.
  for (int i = 0; i < 50; ++i) ASSERT_NE(EffectManager::PlayEffectAtPosition(kPlain, at), nullptr);
  EffectInstance* kept = EffectManager::CreateEffect(kPlain);  // persistent: stays though idle
  UpdateAt(200);  // past the 100 ms run: the effects go idle
  UpdateAt(210);  // the walk releases them
  EXPECT_EQ(EffectManager::ActiveCount(), 1u);
  EXPECT_EQ(EffectManager::GetInstance(object_handle::SlotOf(kept->GetHandle())), kept);
  EXPECT_TRUE(kept->IsIdle());
}

TEST_F(EffectManagerTest, AttachedEffectsFollowTheirUnitAndGoWithIt) {
  EffectUnitView unit;
  unit.position = Z_Vector{10, 20, 1, 1};
  g_world.units[5] = unit;
  // The offset is added to the unit's place: 10 + 1 gives x 11 as soon as the effect is attached,
  // before any update.
  EffectInstance* plain = EffectManager::PlayEffectAttached(kLooping, 5, Z_Vector{1, 0, 0, 1}, Z_Quaternion{}, 0);
  // The last argument turns ground snapping on. Unit height and offset would add up to 1 + 4 = 5;
  // the snapped effect stands at 2 instead.
  EffectInstance* snapped = EffectManager::PlayEffectAttached(kLooping, 5, Z_Vector{0, 0, 4, 1}, Z_Quaternion{}, 1);
  // A bone the unit has no model for is not followed: the unit itself is.
  EffectInstance* boned =
      EffectManager::PlayEffectAttachedToBone(kLooping, 5, Z_Vector{}, Z_Quaternion{}, 1000000, 0, 0);
  ASSERT_TRUE(plain && snapped && boned);
  EXPECT_EQ(plain->position.x, 11.0f);
  EXPECT_EQ(plain->position.y, 20.0f);
  EXPECT_EQ(snapped->position.z, 2.0f);  // the walkable height
  EXPECT_EQ(boned->position.x, 10.0f);

  g_world.units[5].position.x = 30.0f;
  // The moved unit is noticed only in the update, which reads it through the hook again: 30 + 1
  // gives 31, in the instance and in its effect.
  UpdateAt(50);
  EXPECT_EQ(plain->position.x, 31.0f);
  EXPECT_EQ(plain->GetEffect()->position.x, 31.0f);
  EXPECT_EQ(plain->GetEffect()->GetOpacity(), 1.0f);
  // Hidden from the local player: not seen.
  g_world.units[5].concealed = true;
  UpdateAt(60);
  EXPECT_EQ(plain->GetEffect()->GetOpacity(), 0.0f);

  // The handle has to be taken now: after the update the instance is released, and only a lookup
  // can tell that it is gone.
  const ObjectHandle h = plain->GetHandle();
  g_world.units.erase(5);  // the unit is gone
  UpdateAt(70);
  EXPECT_EQ(GetEffectInstanceByHandle(h), nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
}

// An effect riding a projectile takes the flight's place and heading, snaps
// to the terrain (not the walkable height) when asked, and goes with the
// flight.
TEST_F(EffectManagerTest, AnEffectOnAProjectileFollowsItsFlightAndEndsWithIt) {
  Z_Quaternion turned;
  Z_Quaternion::FromAxisAngle(Z_Vector{0, 0, 1, 0}, turned, 1.0f);
  // The flight is given as one matrix, so the heading has to be recovered from it as a quaternion.
  // That is why the rotation checks below allow a small tolerance.
  g_world.flights[7] = Z_Matrix(Z_Vector{40, 50, 9, 1}, turned);
  EffectInstance* riding = EffectManager::PlayEffectAtPosition(kLooping, Z_Vector{});
  EffectInstance* low = EffectManager::PlayEffectAtPosition(kLooping, Z_Vector{});
  ASSERT_TRUE(riding && low);
  riding->AttachToProjectile(7);
  // Snapping is set before attaching because the attachment places the effect at once, and the
  // checks below read the position before any update.
  low->SetSnapToGround(true);
  low->AttachToProjectile(7);
  EXPECT_EQ(riding->position.x, 40.0f);
  EXPECT_EQ(riding->position.z, 9.0f);
  EXPECT_NEAR(riding->rotation.z, turned.z, 1e-4f);
  EXPECT_NEAR(riding->rotation.w, turned.w, 1e-4f);
  EXPECT_EQ(low->position.z, 3.0f);  // the terrain's height

  // The flight moves on by replacing its matrix; the effect follows at the next update.
  g_world.flights[7] = Z_Matrix(Z_Vector{60, 50, 8, 1}, turned);
  UpdateAt(50);
  EXPECT_EQ(riding->GetEffect()->position.x, 60.0f);
  const ObjectHandle h = riding->GetHandle();
  g_world.flights.erase(7);  // the projectile landed
  UpdateAt(60);
  EXPECT_EQ(GetEffectInstanceByHandle(h), nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
}

TEST_F(EffectManagerTest, AScriptKillLetsALoopingEffectPlayOutThenFreesIt) {
  EffectInstance* e = EffectManager::CreateEffect(kLooping);
  ASSERT_NE(e, nullptr);
  e->SetPosition(Z_Vector{5, 5, 0, 1});
  const ObjectHandle h = e->GetHandle();
  // The instance is marked as seen before each update in this test, as the culler would do for one
  // on the screen.
  EffectManager::MarkVisible(object_handle::SlotOf(h));
  UpdateAt(500);
  EXPECT_GT(e->GetEffect()->GetEmitterCount(), 0u);
  // KillEffect takes no time of its own, so the world's clock is moved on by hand before the call,
  // without an update.
  g_world.time = 600;
  ASSERT_TRUE(EffectManager::KillEffect(h));
  // Not running and idle are two separate states: a killed effect stops running at once but is
  // idle only when nothing of it is left to play. Only then may its slot be freed.
  EXPECT_TRUE(e->IsNotRunning());
  EXPECT_FALSE(e->IsIdle());  // its particles still play
  // The loop looks the handle up each time instead of using e, which may be released by any of
  // these updates. The limit of 4000 ends the loop, and fails the test, if the effect never plays
  // out.
  for (uint32_t t = 600; t <= 4000 && GetEffectInstanceByHandle(h); t += 100) {
    EffectManager::MarkVisible(object_handle::SlotOf(h));
    UpdateAt(t);
  }
  EXPECT_EQ(GetEffectInstanceByHandle(h), nullptr);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
}

TEST_F(EffectManagerTest, FogShadedAndFogFadedTypesFollowTheFogOfWar) {
  const Z_Vector at{5, 5, 0, 1};
  EffectInstance* shaded = EffectManager::PlayEffectAtPosition(kFogShaded, at);
  EffectInstance* faded = EffectManager::PlayEffectAtPosition(kFogFaded, at);
  EffectInstance* plain = EffectManager::PlayEffectAtPosition(kLooping, at);
  ASSERT_TRUE(shaded && faded && plain);
  // Marks are cleared and set again each time, so all three instances count as seen in this update
  // whatever happened before it.
  auto update = [&](uint32_t t) {
    EffectManager::ClearVisibility();
    for (EffectInstance* e : {shaded, faded, plain}) EffectManager::MarkVisible(object_handle::SlotOf(e->GetHandle()));
    UpdateAt(t);
  };
  // Visibility and shade differ, so an opacity of 0.25 can only have come from the visibility.
  g_world.visibility = 0.25f;
  g_world.shade = 0.5f;
  // Revealed ground: shaded types are opaque with the shade in their fog alpha.
  update(100);
  EXPECT_EQ(shaded->GetEffect()->GetOpacity(), 1.0f);
  // The shade is scaled to a byte and the fraction dropped: 0.5 * 255 = 127.5, kept as 127.
  EXPECT_EQ(shaded->GetEffect()->fog.Alpha(), 127);
  EXPECT_EQ(faded->GetEffect()->GetOpacity(), 0.25f);
  EXPECT_EQ(plain->GetEffect()->GetOpacity(), 1.0f);
  // Under the shroud: shaded types fade with the visibility.
  g_world.shroud = g_world.unrevealed = true;
  update(200);
  EXPECT_EQ(shaded->GetEffect()->GetOpacity(), 0.25f);
  // An instance the culler did not see is not faded.
  g_world.visibility = 0.75f;
  EffectManager::ClearVisibility();
  // This calls UpdateAt directly, since the update lambda would mark the instances again. The
  // visibility is now 0.75, but the unmarked effect keeps the 0.25 of its last fade.
  UpdateAt(300);
  EXPECT_EQ(faded->GetEffect()->GetOpacity(), 0.25f);
}

TEST_F(EffectManagerTest, PlacementsSwitchBetweenDayAndNightTypes) {
  Z_StringArray names;
  Z_ByteWriter table;
  table.WriteU32(2);
  table.WriteU32(22);
  // The length is given because the text has a zero in the middle, where the string would
  // otherwise stop. The units are 5 for "torch", a zero, 4 for "zero" and the literal's own
  // terminator: 11, or 22 bytes.
  for (char16_t c : std::u16string(u"torch\0zero", 11)) table.WriteU16(c);
  table.WriteU16(0);
  ASSERT_TRUE(names.Parse(table.Bytes().data(), table.Bytes().size()));
  EffectManager::PlacementRecord torch;
  torch.nameIndex = 0;  // the table is sorted: "torch", "zero"
  torch.position = Z_Vector{40, 20, 1, 1};
  torch.parameter = 2.0f;
  torch.angles[2] = 90.0f;
  // Day and night types differ here, so each switch has to replace the instance; the fountain
  // below has equal ones and must keep its own.
  torch.dayType = kLooping;
  torch.nightType = kFogShaded;
  EffectManager::PlacementRecord fountain = torch;
  fountain.nameIndex = 9;  // past the table: no name
  fountain.dayType = fountain.nightType = kLooping;
  EffectManager::LoadPlacements({torch, fountain}, names);
  ASSERT_EQ(EffectManager::PlacementCount(), 2u);
  // These references stay in use through the switches and the stop below. Reset empties the
  // placement list, so neither may be used after it.
  const EffectManager::Placement& t = *EffectManager::GetPlacement(0);
  const EffectManager::Placement& f = *EffectManager::GetPlacement(1);
  EXPECT_TRUE(t.name.Equals(Z_String(u"torch")));
  EXPECT_EQ(f.name.GetLength(), 0);
  // A quarter turn about Z (through the engine's sine table).
  EXPECT_NEAR(t.orientation.w, 0.70710677f, 1e-4f);
  EXPECT_NEAR(t.orientation.z, 0.70710677f, 1e-4f);
  EXPECT_EQ(t.orientation.x, 0.0f);

  EffectManager::SwitchPlacements(true);
  EffectInstance* torchByDay = GetEffectInstanceByHandle(t.instance);
  EffectInstance* fountainByDay = GetEffectInstanceByHandle(f.instance);
  ASSERT_TRUE(torchByDay && fountainByDay);
  EXPECT_EQ(torchByDay->GetEffectType(), int32_t(kLooping));
  EXPECT_EQ(torchByDay->position.x, 40.0f);
  // The record's parameter, 2.0, arrives as the size scale of the effect.
  EXPECT_EQ(torchByDay->GetEffect()->GetSizeScale(), 2.0f);
  EXPECT_EQ(torchByDay->GetEffect()->orientation, t.orientation);
  EffectManager::SwitchPlacements(true);  // already in its day form
  // A repeated switch to the same form must not restart the effect, so the handle still leads to
  // the same instance.
  EXPECT_EQ(GetEffectInstanceByHandle(t.instance), torchByDay);

  EffectManager::SwitchPlacements(false);
  EffectInstance* torchByNight = GetEffectInstanceByHandle(t.instance);
  ASSERT_NE(torchByNight, nullptr);
  EXPECT_EQ(torchByNight->GetEffectType(), int32_t(kFogShaded));
  // The old instance is not freed by the switch but left to release itself, so its pointer can
  // still be read here, before any update has run.
  EXPECT_TRUE(torchByDay->IsAutoRelease());  // the day flame plays out
  EXPECT_TRUE(torchByDay->IsNotRunning());
  EXPECT_EQ(GetEffectInstanceByHandle(f.instance), fountainByDay);  // equal types: kept
  EXPECT_TRUE(fountainByDay->GetEffect()->IsRunning());

  // Stopped placements are forgotten and played out; a reset empties the list.
  EffectManager::StopPlacedEffects();
  EXPECT_EQ(t.instance, object_handle::kNone);
  EXPECT_TRUE(fountainByDay->IsAutoRelease());
  EffectManager::Reset();
  EXPECT_EQ(EffectManager::PlacementCount(), 0u);
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
}

TEST_F(EffectManagerTest, ResetLeavesThePoolsAsAtStart) {
  const Z_Vector at{5, 5, 0, 1};
  // Ordinary, pooled and persistent instances are all left alive, so the reset has something to
  // clear in each pool.
  for (int i = 0; i < 10; ++i) EffectManager::PlayEffectAtPosition(kLooping, at);
  EffectManager::PlayPooledEffect(kLooping, at);
  EffectManager::CreateEffect(kPlain);
  EffectManager::Reset();
  EXPECT_EQ(EffectManager::ActiveCount(), 0u);
  EXPECT_EQ(EffectManager::PooledActiveCount(), 0u);
  // Systems are numbered from 1 to kSystemCount inclusive.
  for (uint32_t n = 1; n <= EffectManager::kSystemCount; ++n) EXPECT_EQ(EffectManager::GetSystem(n).GetEffectCount(), 0u);
  // The free list starts again at slot 0.
  EffectInstance* first = EffectManager::CreateEffect(kPlain);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(object_handle::SlotOf(first->GetHandle()), 0u);
  EffectInstance* pooled = EffectManager::PlayPooledEffect(kPlain, at);
  ASSERT_NE(pooled, nullptr);
  // Pooled slots start right after the ordinary ones, so the first pooled play after a reset gets
  // slot kInstanceCount.
  EXPECT_EQ(object_handle::SlotOf(pooled->GetHandle()), EffectManager::kInstanceCount);
}

}  // namespace

namespace {

// A model definition takes a counted reference on each effect its attachments
// name by archive entry, an empty definition for one named by path, and gives
// them back when it is reset or destroyed.
TEST_F(EffectManagerTest, ModelDefinitionsHoldTheirAttachmentsEffectDefinitions) {
  Z_ModelData source;
  Z_EffectAttachment byEntry, byPath;
  // This flag says which half of the reference counts: the entry number here, the path in the
  // other attachment.
  byEntry.head.byEntry = 1;
  byEntry.head.ref.entry = kLooping;
  byPath.head.ref.path = u"spark.eff";
  source.effects = {byEntry, byPath};
  const std::vector<uint8_t> bytes = kit::WriteModel(source);
  EffectDefinitionCache& cache = EffectDefinitionCache::Instance();
  // The type's definition may already have holders, so the counts are taken first and the checks
  // below compare against them instead of fixed numbers.
  const uint32_t heldByManager = cache.GetReferenceCount(kLooping);
  const uint32_t freeBefore = cache.GetFreeCount();
  {
    Z_ModelData model;
    ASSERT_TRUE(model.LoadFromMemory(bytes.data(), bytes.size())) << model.LastError();
    ASSERT_EQ(model.effectDefinitions.size(), 2u);
    EXPECT_EQ(model.effectDefinitions[0], cache.Get(kLooping));
    EXPECT_NE(model.effectDefinitions[1], nullptr);
    EXPECT_EQ(cache.GetReferenceCount(kLooping), heldByManager + 1);
    // Only one free definition is used up, by the attachment named by path. The other shares the
    // definition already in the cache and just adds a reference to it.
    EXPECT_EQ(cache.GetFreeCount(), freeBefore - 1);
    model.Reset();
    EXPECT_EQ(cache.GetReferenceCount(kLooping), heldByManager);
    EXPECT_EQ(cache.GetFreeCount(), freeBefore);
    // The model is loaded again so that its destructor, at the end of this block, has references
    // to give back; the checks after the block cover that way out as Reset was covered above.
    ASSERT_TRUE(model.LoadFromMemory(bytes.data(), bytes.size()));
  }
  EXPECT_EQ(cache.GetReferenceCount(kLooping), heldByManager);
  EXPECT_EQ(cache.GetFreeCount(), freeBefore);
}

}  // namespace
