#include <algorithm>
#include <string>
#include <vector>

#include "foundation/Z_ArcCos.h"
#include "scene/SyncCheckBuffer.h"
#include "tests/units/UnitTickFixture.h"

namespace {

std::string Name(const Unit& u) { return std::to_string(u.owner); }

TEST_F(UnitTickTest, EveryUnitStartsItsTickBeforeAnyUpdatesAndTheCensusCountsTheLiving) {
  UnitTickServices& t = UnitTickServices::Get();
  t.advanceModel = [](Unit& u, uint32_t, Z_Vector&) { g_tick.calls.push_back("begin " + Name(u)); };
  t.hasDamageOverTime = [](const Unit& u) {
    g_tick.calls.push_back("update " + Name(u));
    return false;
  };
  t.setHasLiveUnits = [](int32_t p, bool has) {
    if (has) g_tick.calls.push_back("live " + std::to_string(p));
  };
  t.beginCensus = [] { g_tick.calls.push_back("census"); };
  t.countUnit = [](const Unit& u) { g_tick.calls.push_back("count " + Name(u)); };
  Create(kSoldier, 2);
  Create(kSoldier, 1);
  Unit* dying = Create(kSoldier, 3);
  dying->SetDeadOrDying(true);

  g_world.now = 1000;
  UnitManager::UpdateUnits(g_world.now);
  EXPECT_EQ(g_tick.calls, (std::vector<std::string>{"census", "begin 2", "begin 1", "begin 3", "live 2", "count 2",
                                                    "update 2", "live 1", "count 1", "update 1"}))
      << "a dying unit neither counts nor gets past its controller step";

  // The census comes only after more than 900 ms.
  struct Step {
    uint32_t time;
    bool census;
  };
  for (const Step& s : {Step{1900, false}, Step{1901, true}, Step{2801, false}, Step{2802, true}}) {
    g_tick.calls.clear();
    UnitManager::UpdateUnits(s.time);
    EXPECT_EQ(UnitManager::IsCensusTick(), s.census) << s.time;
    EXPECT_EQ(!g_tick.calls.empty() && g_tick.calls[0] == "census", s.census) << s.time;
  }
}

// The fog of war's step follows the units' update: by then every unit's
// sight looks from where the tick left it, the garrisoned ones included.
TEST_F(UnitTickTest, EveryUnitsSightLooksFromWhereTheTickLeftIt) {
  Unit* walker = Create(kSoldier, 1);
  Unit* garrisoned = Create(kSoldier, 2);
  UnitManager::SendUnitToLimbo(garrisoned, 1);
  walker->position.x = 31.0f;
  walker->position.y = 47.0f;
  garrisoned->position.x = 12.0f;
  garrisoned->position.y = 5.0f;
  Pass();
  for (const Unit* u : {walker, garrisoned}) {
    EXPECT_EQ(u->sight.x, u->position.x);
    EXPECT_EQ(u->sight.y, u->position.y);
    EXPECT_GT(u->sight.radius, 0.0f);
  }
  EXPECT_EQ(walker->sight.x, 31.0f);
  EXPECT_EQ(garrisoned->sight.y, 5.0f);
}

TEST_F(UnitTickTest, ThePhaseCountersWrapAfterFourTwentyAndTen) {
  std::vector<int32_t> seen[3];
  for (int i = 0; i < 22; ++i) {
    UnitManager::UpdateUnits(100u * uint32_t(i));
    for (int c = 0; c < 3; ++c) seen[c].push_back(UnitManager::PhaseCounter(c));
  }
  EXPECT_EQ(seen[0][3], 4);
  EXPECT_EQ(seen[0][4], 0);
  EXPECT_EQ(seen[1][19], 20);
  EXPECT_EQ(seen[1][20], 0);
  EXPECT_EQ(seen[2][9], 10);
  EXPECT_EQ(seen[2][10], 0);
  UnitManager::LevelInit();
  EXPECT_EQ(UnitManager::PhaseCounter(0) + UnitManager::PhaseCounter(1) + UnitManager::PhaseCounter(2), 0);
}

// A loaded battle takes back the counters and the census stamp of the one
// that was saved: its next tick runs the periodic work and the census as
// that battle's would (fresh counters would run a census at once and move
// every phase). Phases outside their ranges are refused.
TEST_F(UnitTickTest, TheTickCountersComeBackAndTheNextTickGoesOnFromThem) {
  for (uint32_t i = 0; i < 13; ++i) UnitManager::UpdateUnits(100u * (i + 1));
  const UnitManager::TickCounters saved = UnitManager::GetTickCounters();
  UnitManager::UpdateUnits(1400);
  const UnitManager::TickCounters next = UnitManager::GetTickCounters();
  UnitManager::LevelInit();
  ASSERT_TRUE(UnitManager::SetTickCounters(saved));
  g_tick.calls.clear();
  UnitManager::UpdateUnits(1400);
  const UnitManager::TickCounters again = UnitManager::GetTickCounters();
  for (int c = 0; c < 3; ++c) EXPECT_EQ(again.phase[c], next.phase[c]) << c;
  EXPECT_EQ(again.censusStamp, next.censusStamp);
  EXPECT_EQ(std::count(g_tick.calls.begin(), g_tick.calls.end(), "census"), 0);

  for (const UnitManager::TickCounters& bad :
       {UnitManager::TickCounters{{5, 0, 0}, 0}, UnitManager::TickCounters{{0, 21, 0}, 0},
        UnitManager::TickCounters{{0, 0, 11}, 0}, UnitManager::TickCounters{{-1, 0, 0}, 0}}) {
    EXPECT_FALSE(UnitManager::SetTickCounters(bad));
    EXPECT_EQ(UnitManager::GetTickCounters().phase[0], again.phase[0]);
  }
}

// Regeneration: rate x 0.1 a tick, held between 0 and the maximum; a unit
// already above its maximum is left alone.
TEST_F(UnitTickTest, RegenerationStopsExactlyAtTheMaximumAndNeverLowersAUnitAboveIt) {
  struct Case {
    float health, rate, expected;
  };
  const Case cases[] = {{99.0f, 50.0f, 100.0f}, {120.0f, 50.0f, 120.0f}, {50.0f, 10.0f, 51.0f},
                        {10.0f, -200.0f, 0.0f}, {100.0f, 50.0f, 100.0f}};
  Unit* u = Create(kSoldier, 1);  // maximum 100
  for (const Case& c : cases) {
    u->health = c.health;
    g_tick.regeneration = c.rate;
    Pass();
    EXPECT_FLOAT_EQ(u->health, c.expected) << c.health << " at " << c.rate;
  }
  u->noRegeneration = 1;
  u->health = 50.0f;
  g_tick.regeneration = 50.0f;
  Pass();
  EXPECT_FLOAT_EQ(u->health, 50.0f);
}

TEST_F(UnitTickTest, GarrisonedUnitsRegenerateAndScriptHiddenOnesDoNot) {
  Unit* garrisoned = Create(kSoldier, 1);
  Unit* hidden = Create(kSoldier, 1);
  UnitManager::SendUnitToLimbo(garrisoned, 1);
  UnitManager::SendUnitToLimbo(hidden, 4);
  garrisoned->health = hidden->health = 50.0f;
  g_tick.regeneration = 20.0f;
  Pass();
  EXPECT_FLOAT_EQ(garrisoned->health, 52.0f);
  EXPECT_FLOAT_EQ(hidden->health, 50.0f);
}

// Damage over time that kills ends the update: no regeneration, no render copies.
TEST_F(UnitTickTest, DamageOverTimeThatKillsEndsTheUpdate) {
  UnitTickServices& t = UnitTickServices::Get();
  t.hasDamageOverTime = [](const Unit&) { return true; };
  t.damageOverTimeStep = [](Unit& u) {
    u.health = 10.0f;
    if (u.owner == 2) u.SetDeadOrDying(true);
  };
  Unit* survivor = Create(kSoldier, 1);
  Unit* victim = Create(kSoldier, 2);
  g_tick.regeneration = 50.0f;
  for (Unit* u : {survivor, victim}) {
    u->orientation = Z_Quaternion{0.0f, 0.0f, 0.0f, 1.0f};
    u->renderOrientation = Z_Quaternion{};
  }
  Pass();
  EXPECT_FLOAT_EQ(survivor->health, 15.0f);
  EXPECT_EQ(survivor->renderOrientation.z, 1.0f);
  EXPECT_FLOAT_EQ(victim->health, 10.0f);
  EXPECT_EQ(victim->renderOrientation.z, 0.0f);
}

// A unit destroyed in its own update, or destroying the unit after it, never
// breaks the pass: the walk goes on with the unit still in the list, and a
// unit created meanwhile (on the freed list node) is reached at the end.
TEST_F(UnitTickTest, UnitsDestroyedDuringThePassAreNeverReadAgain) {
  static Unit* victim;
  for (bool destroysNext : {false, true}) {
    UnitManager::LevelInit();
    g_tick.calls.clear();
    UnitTickServices& t = UnitTickServices::Get();
    t.hasDamageOverTime = [](const Unit& u) {
      g_tick.calls.push_back("update " + Name(u));
      return u.owner == 1;
    };
    t.damageOverTimeStep = [](Unit&) {
      UnitManager::DestroyUnit(victim);
      Create(kSoldier, 4);
    };
    Unit* first = Create(kSoldier, 1);
    Unit* second = Create(kSoldier, 2);
    Create(kSoldier, 3);
    victim = destroysNext ? second : first;
    Pass();
    const std::vector<std::string> expected =
        destroysNext ? std::vector<std::string>{"update 1", "update 3", "update 4"}
                     : std::vector<std::string>{"update 1", "update 2", "update 3", "update 4"};
    EXPECT_EQ(g_tick.calls, expected) << destroysNext;
    EXPECT_EQ(UnitManager::LiveUnits().Count(), 3u);
  }
}

TEST_F(UnitTickTest, LiveUnitsRecordOnTicksZeroAndLimboUnitsOnTenModuloForty) {
  Create(kSoldier, 1);
  Create(kSoldier, 2);
  UnitManager::SendUnitToLimbo(Create(kSoldier, 3), 1);
  SyncCheckBuffer::ResetAll();
  auto bytesAt = [](uint32_t tick) {
    SyncCheckBuffer* b = SyncCheckBuffer::Open(int32_t(tick));
    const uint32_t before = b->Length();
    UnitManager::AddSyncCheckRecords(tick);
    const uint32_t n = b->Length() - before;
    SyncCheckBuffer::Release(int32_t(tick));
    return n;
  };
  const uint32_t one = bytesAt(10);
  ASSERT_GT(one, 0u);
  for (uint32_t tick : {0u, 40u, 80u}) EXPECT_EQ(bytesAt(tick), 2 * one) << tick;
  for (uint32_t tick : {50u, 90u}) EXPECT_EQ(bytesAt(tick), one) << tick;
  for (uint32_t tick : {1u, 20u, 30u, 39u, 41u}) EXPECT_EQ(bytesAt(tick), 0u) << tick;
  SyncCheckBuffer::ResetAll();
}

TEST_F(UnitTickTest, AUnitRecordsItsStateAndThenItsBaseObject) {
  Unit* u = Create(kWorker, 4, 10.0f, 20.0f);
  u->health = 42.5f;
  SyncCheckBuffer::ResetAll();
  SyncCheckBuffer* b = SyncCheckBuffer::Open(0);
  u->AddSyncCheckRecords();
  const uint8_t* d = b->Data();
  ASSERT_GT(b->Length(), 48u);
  EXPECT_EQ(d[0] | d[1] << 8, 0);  // position
  EXPECT_EQ(d[2], SyncCheckBuffer::kPosition);
  EXPECT_EQ(d[15] | d[16] << 8, 1);  // type, unsigned
  EXPECT_EQ(d[17], SyncCheckBuffer::kUnsigned);
  EXPECT_EQ(d[18], kWorker);
  EXPECT_EQ(d[22] | d[23] << 8, 2);  // owner, signed
  EXPECT_EQ(d[25], 4);
  EXPECT_EQ(d[29] | d[30] << 8, 3);  // health, float
  EXPECT_EQ(d[31], SyncCheckBuffer::kFloat);
  EXPECT_EQ(d[36] | d[37] << 8, 483);
  EXPECT_EQ(d[39] | d[40] << 8, 488);
  EXPECT_EQ(d[42] | d[43] << 8, 498) << "the base object's records follow";
  // The marker and the base records on their own.
  SyncCheckBuffer* alone = SyncCheckBuffer::Open(1);
  u->AddSyncMarkerAndBase();
  const uint8_t* a = alone->Data();
  ASSERT_GE(alone->Length(), 6u);
  EXPECT_EQ(a[0] | a[1] << 8, 488);
  EXPECT_EQ(a[2], SyncCheckBuffer::kMarker);
  EXPECT_EQ(a[3] | a[4] << 8, 498);
  SyncCheckBuffer::ResetAll();
}

TEST_F(UnitTickTest, ARescuerKeepsItsClaimOnlyWhileOnItsWayToTheTrappedUnit) {
  Unit* trapped = Create(kSoldier, 1);
  Unit* rescuer = Create(kSoldier, 1, 110.0f);
  auto frontOrder = [&](int32_t type) {
    UnitOrder* o = UnitOrderPool::Take();
    o->type = type;
    o->Init(rescuer, 0, 0, 0);
    rescuer->orderController.PushOrderFront(o);
  };
  struct Case {
    int32_t order, suborder;
    bool dying, holds;
  };
  const Case cases[] = {{19, -1, false, true}, {20, 27, false, true}, {19, 4, false, false},
                        {0, -1, false, false}, {20, -1, true, false}};
  for (const Case& c : cases) {
    rescuer->orderController.Clear();
    rescuer->orderController.Init(rescuer);
    rescuer->SetDeadOrDying(c.dying);
    frontOrder(c.order);
    if (c.suborder != -1) rescuer->orderController.QueueSuborder(Suborder(rescuer, c.suborder));
    trapped->rescuer = rescuer->handle;
    trapped->Update();
    EXPECT_EQ(trapped->rescuer == rescuer->handle, c.holds) << c.order << " " << c.suborder << " " << c.dying;
  }
  // A rescue order that finishes gives the trapped unit back.
  rescuer->SetDeadOrDying(false);
  rescuer->orderController.Clear();
  rescuer->orderController.Init(rescuer);
  frontOrder(19);
  rescuer->orderController.GetFrontOrder()->SetDataUnitID(trapped->handle);
  trapped->rescuer = rescuer->handle;
  rescuer->orderController.PopFrontOrder(false);
  EXPECT_EQ(trapped->rescuer, object_handle::kNone);
}

// Hits 1.0 to 3.0 s apart count; the boost at count c is first + (last -
// first) x (c - min + 1) / (max - min + 1) and replaces the one before.
TEST_F(UnitTickTest, TheStreakCountsHitsInItsWindowAndReplacesItsBoost) {
  g_tick.streakOn = true;
  g_tick.streak = UnitTickServices::StreakValues{1.0f, 3.0f, 2, 4, 1.5f, 2.1f, 5.0f, 10.0f, 3.0f, 2.0f, 6.0f};
  Unit* u = Create(kSoldier, 1);
  auto hitAt = [&](uint32_t t) {
    g_world.now = t;
    return u->CountStreakHit();
  };
  EXPECT_TRUE(hitAt(10000)) << "the first hit always counts";
  EXPECT_FLOAT_EQ(u->damageMultiplier, 1.0f) << "below the minimum: no boost";
  EXPECT_FALSE(hitAt(10500)) << "too soon";
  EXPECT_TRUE(hitAt(11000)) << "window start included";
  EXPECT_FLOAT_EQ(u->damageMultiplier, 1.7f);
  EXPECT_EQ(g_tick.effectsCreated, 1u);
  EXPECT_TRUE(hitAt(14000)) << "window end included";
  EXPECT_FLOAT_EQ(u->damageMultiplier, 1.9f) << "replaced, not stacked";
  EXPECT_EQ(g_tick.effectParameters, (std::vector<float>{2.0f}));
  EXPECT_TRUE(hitAt(15500));
  EXPECT_EQ(u->streak.count, 4);
  EXPECT_FLOAT_EQ(u->damageMultiplier, 2.1f);
  EXPECT_FALSE(u->streak.active) << "the maximum ends the streak";
  EXPECT_FALSE(hitAt(16600));
  EXPECT_EQ(g_tick.revealListAdds.size(), 4u);

  // Revealed for 2 + (6 - 2) x 4 / 4 = 6 s after the last hit; the boost
  // lasts 5 s; counting starts again after 5 + 10 s.
  auto updateAt = [&](uint32_t t) {
    g_world.now = t;
    u->Update();
  };
  updateAt(20499);
  EXPECT_FLOAT_EQ(u->damageMultiplier, 2.1f);
  updateAt(20500);
  EXPECT_FLOAT_EQ(u->damageMultiplier, 1.0f);
  EXPECT_TRUE(g_tick.revealListRemovals.empty());
  updateAt(21500);
  EXPECT_EQ(g_tick.revealListRemovals.size(), 1u);
  updateAt(30499);
  EXPECT_FALSE(u->streak.active);
  updateAt(30500);
  EXPECT_TRUE(u->streak.active);
  EXPECT_EQ(u->streak.count, 0);

  // A streak that stalls past the last window ends; one short of the
  // minimum is ready again at once.
  EXPECT_TRUE(hitAt(40000));
  updateAt(43000);
  EXPECT_TRUE(u->streak.active);
  updateAt(43001);
  EXPECT_FALSE(u->streak.active);
  updateAt(43002);
  EXPECT_TRUE(u->streak.active) << "short of the minimum: ready again at once";
  EXPECT_EQ(u->streak.count, 0);
  // Only an idle unit keeps a streak.
  UnitOrderPool::IssueMove(u, Z_Vector{1, 1, 0, 1}, 0, 0, 1, 0);
  EXPECT_FALSE(hitAt(43003));
}

// Detectors reveal hidden units of other sides whose class they detect,
// within their sight range (20 here), the boundary included.
TEST_F(UnitTickTest, DetectorsRevealHiddenEnemiesInRangeAndStampTheLocalPlayersView) {
  UnitTickServices& t = UnitTickServices::Get();
  t.detectionMask = [](const Unit& u) { return u.owner == 0 ? 0x2u : 0u; };
  t.detectionClass = [](const Unit& u) { return u.typeId == kWorker ? 0x1u : 0x2u; };
  UnitServices::Get().allied = [](int32_t a, int32_t b) { return a == b || (a <= 1 && b <= 1); };
  Create(kSoldier, 0, 100.0f, 100.0f);
  struct Case {
    int32_t type, owner;
    float x, y;
    bool hidden, revealed;
  };
  const Case cases[] = {
      {kSoldier, 2, 120.0f, 100.0f, true, true},    // on the boundary
      {kSoldier, 2, 112.0f, 116.0f, true, true},    // 20 away on the diagonal
      {kSoldier, 2, 112.0f, 116.1f, true, false},   // just outside
      {kSoldier, 2, 119.0f, 119.0f, true, false},   // in the square, outside the circle
      {kWorker, 2, 105.0f, 100.0f, true, false},    // a class the detector misses
      {kSoldier, 1, 105.0f, 100.0f, true, false},   // an ally
      {kSoldier, 2, 105.0f, 100.0f, false, false},  // not hidden
  };
  std::vector<Unit*> units;
  for (const Case& c : cases) {
    Unit* u = Create(c.type, c.owner, c.x, c.y);
    u->visible = c.hidden ? 0 : 1;
    units.push_back(u);
  }
  g_books.localPlayer = 0;
  Pass();
  for (size_t i = 0; i < units.size(); ++i) {
    EXPECT_EQ(units[i]->IsDetectedBy(0), cases[i].revealed) << i;
    EXPECT_EQ(units[i]->revealedSince, cases[i].revealed ? int64_t(g_world.now) : -1) << i;
  }
  const uint32_t seenAt = g_world.now;
  units[0]->TeleportTo(Z_Vector{150.0f, 100.0f, 0.0f, 1.0f});
  Pass();
  EXPECT_FALSE(units[0]->IsDetectedBy(0));
  EXPECT_EQ(units[0]->revealedSince, int64_t(seenAt));
  EXPECT_EQ(units[0]->concealedSince, int64_t(g_world.now));
  EXPECT_EQ(units[1]->concealedSince, -1) << "still seen";
}

// The slope factor: 1.0 on flat ground, 0.5 on a vertical face, by the arc
// cosine of the normal's tilt between (flat ground takes a factor worked out once).
TEST_F(UnitTickTest, TheSlopeFactorFollowsTheGroundNormalsTilt) {
  static Z_Vector normal;
  UnitTickServices::Get().groundNormal = [](const Unit&, Z_Vector& n) {
    n = normal;
    return true;
  };
  Unit* u = Create(kSoldier, 0, 100.0f, 100.0f);
  const struct {
    Z_Vector n;
    float near;
  } cases[] = {
      {{0.0f, 0.0f, 1.0f, 0.0f}, 1.0f},    {{0.0f, 0.0f, 3.0f, 0.0f}, 1.0f},  // flat, any length
      {{0.0f, 0.0f, 0.0f, 0.0f}, 1.0f},                                       // no normal: flat
      {{1.0f, 0.0f, 1.0f, 0.0f}, 0.75f},   {{0.0f, -1.0f, 0.0f, 0.0f}, 0.5f},  // 45 degrees, vertical
      {{0.0f, 1e-3f, 1.0f, 0.0f}, 1.0f},                                      // a hair off flat
  };
  for (const auto& c : cases) {
    normal = c.n;
    u->UpdateSlopeFactor();
    const float length = c.n.Length();
    const float cosine = length > 0.0f ? c.n.z / length : 1.0f;
    EXPECT_EQ(u->slopeFactor, (1.0f - ArcCos(cosine) * 0.63661975f) * 0.5f + 0.5f)
        << c.n.x << " " << c.n.y << " " << c.n.z;
    EXPECT_NEAR(u->slopeFactor, c.near, 1e-3f);
  }
}

// A detector of any player reveals: the walk passes over players without a
// unit in the world, never over one with a detector.
TEST_F(UnitTickTest, DetectorsOfEveryPlayerReveal) {
  UnitTickServices& t = UnitTickServices::Get();
  t.detectionMask = [](const Unit& u) { return u.typeId == kSoldier ? 0x2u : 0u; };
  t.detectionClass = [](const Unit& u) { return u.typeId == kWorker ? 0x2u : 0x1u; };
  UnitServices::Get().allied = [](int32_t a, int32_t b) { return a == b; };
  const int32_t detectors[] = {1, 4, 9};
  std::vector<Unit*> hidden;
  for (int i = 0; i < 3; ++i) {
    const float x = 100.0f + 200.0f * float(i);
    Create(kSoldier, detectors[i], x, 100.0f);
    Unit* h = Create(kWorker, 2, x + 5.0f, 100.0f);
    h->visible = 0;
    hidden.push_back(h);
  }
  Pass();
  for (int i = 0; i < 3; ++i)
    for (int32_t p : detectors) EXPECT_EQ(hidden[i]->IsDetectedBy(p), p == detectors[i]) << i << " by " << p;
}

}  // namespace
