// Global spells over real players, units and gear instances, with map
// objects, sounds, effects and the cursor kept in a small fake world.
#include <cmath>
#include <vector>

#include "buildings/PlayerStatistics.h"
#include "foundation/Z_Random.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "powers/GlobalSpellWorld.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/powers/BattleGearFixture.h"
#include "units/Unit.h"

namespace spelltest {

using namespace gearfix;

// kNoObject is a type the fake world refuses to create, next to failCreate, which refuses every
// type.
constexpr int32_t kRockObject = 6, kScatterObject = 5, kDecayObject = 7, kNoObject = 8;
// These are positions in the gear definition table, so they must match the order of the
// AddDefinition calls in SetUp.
constexpr int32_t kPointGear = 0, kNearGear = 1, kSightGear = 2;
const Z_Vector kPoint{100.0f, 100.0f, 0.0f, 1.0f};

// A deleted object keeps its slot with live set to false, so later slots and the handles made from
// them stay valid for the whole test.
struct FakeObject {
  bool live = true;
  int32_t type = -1, player = -1;
  Z_Vector at;
  Z_Quaternion rotation;
  float scale = 1.0f;
  // The last animation set played, -1 before the first. The tests read it to tell which phase an
  // object is in.
  int32_t set = -1;
  // Nothing in the fake world sets this. A test sets it by hand to say that the animation has run
  // out, and playing a set clears it again.
  bool ended = false;
  float health = 200.0f, maximum = 200.0f;
  bool selected = false;
  bool seenBy = false;
};

// Loops get a handle of 1 or more, one-shot sounds get 0, so an entry in FakeWorld::stopped can be
// matched to the loop it ended.
struct Sound {
  int32_t id;
  bool loop;
  uint32_t handle;
};

struct FakeWorld {
  std::vector<FakeObject> objects;
  std::vector<Sound> sounds;
  std::vector<uint32_t> stopped;
  std::vector<std::pair<int32_t, Z_Vector>> effects;
  std::vector<int32_t> portraits;  // +type added, -type removed
  uint32_t persistentEffect = 0, releasedEffect = 0;
  bool seesAll = true, onGround = true, failCreate = false;
  ObjectHandle underCursor = object_handle::kNone;
};
// The world's callbacks capture nothing and work on this one global. SetUp assigns a fresh
// FakeWorld, so no objects, sounds or switches carry over between tests.
inline FakeWorld g;

// Packs the slot into the low bits and the map object kind above kKindShift, so the handle's kind
// differs from a unit's.
ObjectHandle HandleOf(size_t slot) {
  return ObjectHandle(slot | (uint32_t(object_handle::kMapObject) << object_handle::kKindShift));
}
// Gives null for a slot past the end or a deleted object. The pointer goes into a vector, so it
// holds only until the next object is created; tests that keep one across ticks rely on nothing
// being created meanwhile.
FakeObject* Find(ObjectHandle h) {
  const size_t slot = object_handle::SlotOf(h);
  return slot < g.objects.size() && g.objects[slot].live ? &g.objects[slot] : nullptr;
}
size_t LiveObjects(int32_t type) {
  size_t n = 0;
  for (const FakeObject& o : g.objects) n += o.live && o.type == type;
  return n;
}

GlobalSpellWorld MakeWorld() {
  GlobalSpellWorld w;
  w.createObject = [](int32_t type, int32_t player, const Z_Vector& at, const Z_Quaternion& q) {
    // Refuses before the vector grows, so a failed creation uses no slot and g.objects stays empty
    // when every creation fails.
    if (g.failCreate || type == kNoObject) return object_handle::kNone;
    FakeObject o;
    o.type = type;
    o.player = player;
    o.at = at;
    o.rotation = q;
    g.objects.push_back(o);
    return HandleOf(g.objects.size() - 1);
  };
  w.deleteObject = [](ObjectHandle h) {
    if (FakeObject* o = Find(h)) o->live = false;
  };
  w.objectExists = [](ObjectHandle h) { return Find(h) != nullptr; };
  w.objectPosition = [](ObjectHandle h, Z_Vector& out) {
    const FakeObject* o = Find(h);
    if (o) out = o->at;
    return o != nullptr;
  };
  // One half height for every object. The scatter test counts on it: an object scaled by 0.8 must
  // be placed at z 1.5 * 0.8 = 1.2.
  w.objectHalfHeight = [](ObjectHandle) { return 1.5f; };
  w.scaleObject = [](ObjectHandle h, float s) {
    if (FakeObject* o = Find(h)) o->scale = s;
  };
  w.placeObject = [](ObjectHandle h, const Z_Vector& at, const Z_Quaternion& q) {
    // The comma joins both assignments into one statement, so both depend on the object being
    // found. The callbacks below use the same form.
    if (FakeObject* o = Find(h)) o->at = at, o->rotation = q;
  };
  w.playObjectAnimation = [](ObjectHandle h, int32_t set) {
    FakeObject* o = Find(h);
    // Starting a set clears ended, so a test has to set it again for each animation it wants
    // finished.
    if (o) o->set = set, o->ended = false;
    return o != nullptr;
  };
  w.objectAnimation = [](ObjectHandle h, int32_t& set, bool& ended) {
    const FakeObject* o = Find(h);
    if (o) set = o->set, ended = o->ended;
    return o != nullptr;
  };
  w.objectHealth = [](ObjectHandle h, float& health, float& maximum) {
    // For an object that is gone the outputs are left untouched, and the false result is what
    // tells the caller.
    const FakeObject* o = Find(h);
    if (o) health = o->health, maximum = o->maximum;
    return o != nullptr;
  };
  w.setObjectHealth = [](ObjectHandle h, float health) {
    if (FakeObject* o = Find(h)) o->health = health;
  };
  w.deselectObject = [](ObjectHandle h) {
    if (FakeObject* o = Find(h)) o->selected = false;
  };
  // The player is ignored: one flag stands for sight by anyone, which is enough for tests with a
  // single caster.
  w.addVisionSource = [](int32_t, ObjectHandle h) {
    if (FakeObject* o = Find(h)) o->seenBy = true;
  };
  w.removeVisionSource = [](int32_t, ObjectHandle h) {
    if (FakeObject* o = Find(h)) o->seenBy = false;
  };
  w.playerSees = [](int32_t, const Z_Vector&) { return g.seesAll; };
  w.unitUnderCursor = [] { return g.underCursor; };
  w.cursorOnGround = [] { return g.onGround; };
  w.playSound = [](int32_t id, const Z_Vector&, bool loop) {
    // The handle is taken before the push, so it is the sound's position counted from 1. A loop
    // played second, after a one-shot sound, gets 2.
    const uint32_t handle = loop ? uint32_t(g.sounds.size() + 1) : 0u;
    g.sounds.push_back({id, loop, handle});
    return handle;
  };
  w.stopSound = [](uint32_t handle, float) { g.stopped.push_back(handle); };
  w.playEffect = [](int32_t type, const Z_Vector& at) { g.effects.push_back({type, at}); };
  // Records the handle and returns it in one step. A test can set the field to 0 and see later
  // whether another effect was created.
  w.createEffect = [](int32_t, const Z_Vector&) { return g.persistentEffect = 77u; };
  w.releaseEffect = [](uint32_t e) { g.releasedEffect = e; };
  w.addHeroPortrait = [](int32_t type) { g.portraits.push_back(type); };
  w.removeHeroPortrait = [](int32_t type) { g.portraits.push_back(-type); };
  return w;
}

class GlobalSpellTest : public GearTest {
 protected:
  void SetUp() override {
    GearTest::SetUp();
    g = FakeWorld{};
    // Unit types 12..78: the summons 31 and 78 and the hero 72 (11 is the fixture's hero).
    for (int32_t t = 12; t <= 78; ++t) {
      if (t != GlobalSpellManager::kSummonType0 && t != GlobalSpellManager::kSummonType1 &&
          t != GlobalSpellManager::kHeroTypeB) {
        // The absent entry keeps the table's positions equal to the unit type numbers, so that the
        // records for 31, 72 and 78 land at their own index.
        db_.AddAbsent<24>();
        continue;
      }
      auto& r = db_.Add<24>();
      r.maxHealth = 100;
      r.sightRange = 20.0f;
      r.moveSpeed = 0.01f;
      r.turnRate = 10;
      r.innateGear = r.meleeWeapon = r.missileWeapon = r.baseValue = -1;
      r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
      r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
      // Only type 72 of the types added here is a hero. The target tests need that to tell it from
      // a plain unit.
      r.heroFlag = t == GlobalSpellManager::kHeroTypeB ? 1 : 0;
      r.populationCost = 1;
      r.trainingTime = 1000;
    }
    // Gear: 0 at a point, 1 on a unit within 10 of its owner, 2 on a unit its
    // owner's player sees; 51 the decaying object's.
    AddDefinition(db_, -1);
    auto& near = AddOpenFilter(db_);
    near.rangeKind = 4;
    near.minRange = 0.0f;
    near.maxRange = 10.0f;
    // The last argument picks the filter by its position: 0 for the range filter just added, 1 for
    // the sight filter below. Adding a filter between them would shift these numbers.
    AddDefinition(db_, -1, 0);
    auto& sight = AddOpenFilter(db_);
    sight.rangeKind = 2;
    AddDefinition(db_, -1, 1);
    // Fills the table up to the decaying object's definition, so that index exists. With
    // kDecayGear at 51 this adds 49 plain definitions, 3 to 51.
    for (int32_t d = 3; d <= GlobalSpellManager::kDecayGear; ++d) AddDefinition(db_, -1);
  }

  // The ten spell records: the test edits them before Start.
  GlobalSpellTypeRecord& AddSpell(int32_t duration, int32_t cost) {
    auto& r = db_.Add<128>();
    r.castingCost = DatabaseValue::FromInt(cost);
    r.duration = duration;
    // -1 means that the spell has no such part. StartSpells then sets only the fields a type
    // needs.
    r.gearDefinition = r.objectType = r.decalType = r.effectType = -1;
    return r;
  }

  // Builds the ten spell types, loads them and starts the manager with 100 power for players 0 and
  // 1. The type given as missing gets an absent record, which keeps the later types at their
  // numbers. The records have to be complete before LoadTables reads them.
  void StartSpells(int32_t missing = -1) {
    for (int32_t t = 0; t < 10; ++t) {
      if (t == missing) {
        db_.AddAbsent<128>();
        continue;
      }
      // Every type starts with 30 seconds and a cost of 10, so a stock of 100 pays for ten casts
      // and a timed spell lasts 300 ticks of 100 ms.
      auto& r = AddSpell(30, 10);
      // Types 0 and 1 need nothing more here: the units they summon come from the manager's own
      // constants, not from the record.
      switch (t) {
        // Duration 0 means no clock: this spell lasts as long as its gear is active. Being
        // recastable, it can also be cast many times over, which the full table test uses.
        case 2: r.gearDefinition = kPointGear, r.duration = 0, r.recastable = 1; break;
        case 3: r.effectType = 12; break;
        case 4: r.exclusive = 1; break;
        case 5: r.targetsUnit = 1, r.gearDefinition = kNearGear; break;
        // The radius of 20 puts the border between the inner and outer ring at 10, the distance
        // the scatter test checks.
        case 6: r.objectType = kScatterObject, r.scatterRadius = 20.0f, r.duration = 2; break;
        case 7: r.targetsUnit = 1, r.gearDefinition = kSightGear, r.outsideSight = 1; break;
        case 8: r.objectType = kRockObject; break;
        // At 50 percent a second the object loses all its health in 2 seconds, far inside the 100
        // seconds of the spell, so its death ends the spell and not the clock.
        case 9: r.objectType = kDecayObject, r.decayRate = 50.0f, r.duration = 100; break;
        default: break;
      }
    }
    Start();
    LoadTables(db_, {128});
    GlobalSpellWorld::Install(MakeWorld());
    GlobalSpellManager::Init();
    GlobalSpellManager::Reset();
    GlobalSpellManager::SetCostSwitch(nullptr);
    // Hero portraits are shown for the local player's casts only, so the tests need to know who
    // that is.
    PlayerManager::localPlayer = 0;
    Stock(0, 100);
    Stock(1, 100);
  }

  // Undoes StartSpells in reverse, the manager before the world it works on, and the fixture last.
  // Clearing the cost switch keeps one test's free casting out of the next.
  void TearDown() override {
    GlobalSpellManager::Shutdown();
    GlobalSpellWorld::Uninstall();
    GlobalSpellManager::SetCostSwitch(nullptr);
    PlayerManager::parameters = nullptr;
    GearTest::TearDown();
  }

  static void Stock(int32_t player, uint32_t power) {
    // Static because PlayerManager keeps the pointer after this call returns. It is set before
    // SetPower, and the limit of 1000 leaves room for the largest stock a test asks for.
    static GameParametersRecord parameters;
    parameters.maxPower = 1000;
    parameters.powerScale = 1;
    PlayerManager::parameters = &parameters;
    PlayerManager::players[player].SetPower(power);
  }
  static uint32_t Power(int32_t player) { return PlayerManager::players[player].powerUnits; }
  static GlobalSpell* Cast(int32_t type, int32_t player = 0, ObjectHandle target = object_handle::kNone,
                           const Z_Vector& at = kPoint) {
    return GlobalSpellManager::CastSpell(type, player, at, target);
  }
  // Gear is updated before the spells, at the same time, so a spell sees the gear's state of this
  // tick and not of the one before.
  static void Tick(uint32_t ms) {
    g_now += ms;
    BattleGearInstancePool::Update(g_now);
    GlobalSpellManager::Update(g_now);
  }
  // Ticks until the spell's record is free (at most the given count).
  static bool TickUntilFree(const GlobalSpell* s, int32_t ticks, uint32_t ms = 100) {
    // A spell ends in two steps: one update stops it and the next frees its record. Even a spell
    // that is already over therefore needs two ticks, which is why callers allow at least 3.
    for (int32_t i = 0; i < ticks && !s->IsFree(); ++i) Tick(ms);
    return s->IsFree();
  }
};

TEST_F(GlobalSpellTest, CanCastTable) {
  StartSpells();
  struct Case {
    const char* name;
    // A plain function pointer takes only lambdas without captures. Cast and Stock are static so
    // that these can call them.
    void (*setUp)();
    int32_t type;
    bool expected;
  };
  const Case cases[] = {
      {"allowed with power", [] {}, 0, true},
      {"spells disabled", [] { GlobalSpellManager::SetEnabled(false); }, 0, false},
      {"type not allowed", [] { GlobalSpellManager::SetTypeAllowed(0, 0, false); }, 0, false},
      {"not allowed even with costs off",
       [] {
         GlobalSpellManager::SetCostSwitch([] { return false; });
         GlobalSpellManager::SetTypeAllowed(0, 0, false);
       },
       0, false},
      {"costs off: no power, an exclusive spell running",
       [] {
         // The cast comes first, while there is still power to pay for it. The row then shows that
         // free casting skips both the power test and the exclusive spell, whereas the row above
         // shows that a type not allowed stays refused.
         ASSERT_NE(Cast(4), nullptr);
         Stock(0, 0);
         GlobalSpellManager::SetCostSwitch([] { return false; });
       },
       0, true},
      {"power below the cost", [] { Stock(0, 9); }, 0, false},
      {"caster not free", [] { ASSERT_NE(Cast(4), nullptr); }, 0, false},
      {"type not castable while one runs", [] { ASSERT_NE(Cast(0), nullptr); }, 0, false},
      {"recastable while one runs", [] { ASSERT_NE(Cast(2), nullptr); }, 2, true},
      {"type outside 0..9", [] {}, 10, false},
      {"negative type", [] {}, -1, false},
  };
  for (const Case& c : cases) {
    // Reset has to give back more than the spell records: the free casting row expects true
    // although earlier rows disabled all spells and type 0. The cost switch is cleared separately.
    GlobalSpellManager::Reset();
    GlobalSpellManager::SetCostSwitch(nullptr);
    Stock(0, 100);
    c.setUp();
    EXPECT_EQ(GlobalSpellManager::CanCast(c.type, 0), c.expected) << c.name;
  }
  GlobalSpellManager::Reset();
  EXPECT_FALSE(GlobalSpellManager::CanCast(0, 10));
  EXPECT_FALSE(GlobalSpellManager::CanCast(0, -1));
}

TEST_F(GlobalSpellTest, MissingRecordAndOutsideRangesAreRefusedEverywhere) {
  // Type 3 lies inside 0..9 but has no record, so it takes a different path to refusal than -1 and
  // 10, with the same outcome.
  StartSpells(3);
  for (int32_t type : {3, -1, 10}) {
    EXPECT_FALSE(GlobalSpellManager::CanCast(type, 0)) << type;
    EXPECT_FALSE(GlobalSpellManager::IsValidTargetPoint(kPoint, type, 0)) << type;
    EXPECT_EQ(Cast(type), nullptr) << type;
    EXPECT_EQ(GlobalSpellManager::FindRunning(type, 0), nullptr) << type;
  }
  for (int32_t player : {-1, 10, 1000}) {
    EXPECT_EQ(Cast(0, player), nullptr) << player;
    EXPECT_FALSE(GlobalSpellManager::IsValidTargetPoint(kPoint, 0, player)) << player;
  }
  // The refused casts must leave no trace: no record taken and the full 100 power still there.
  EXPECT_EQ(GlobalSpellManager::RunningCount(), 0u);
  EXPECT_EQ(Power(0), 100u);
}

TEST_F(GlobalSpellTest, IsValidTargetPointTable) {
  StartSpells();
  Unit* hero = MakeUnit(GlobalSpellManager::kHeroTypeB, 0, 100.0f, 100.0f);
  Unit* soldier = MakeUnit(kSoldier, 0, 110.0f, 100.0f);
  ASSERT_TRUE(hero && soldier);
  const ObjectHandle heroHandle = H(hero), soldierHandle = H(soldier);
  Building* building = MakeBuilding(1, 300.0f, 300.0f);
  ASSERT_NE(building, nullptr);
  building->footprintHalfExtents = Z_Vector{4.0f, 4.0f, 4.0f, 1.0f};
  // The footprint was changed after the building was made, so the index has to be brought up to
  // date before a lookup by point can find the building under its new extents.
  building->UpdateSpatialIndex();
  struct Case {
    const char* name;
    int32_t type;
    Z_Vector at;
    bool sees, onGround;
    ObjectHandle cursor;
    bool expected;
  };
  const Z_Vector onBuilding{300.0f, 300.0f, 0.0f, 1.0f};
  const Case cases[] = {
      {"seen open ground", 0, kPoint, true, true, object_handle::kNone, true},
      {"outside sight", 0, kPoint, false, true, object_handle::kNone, false},
      {"outside sight allowed by the record", 7, kPoint, false, true, heroHandle, true},
      {"on a building's footprint", 0, onBuilding, true, true, object_handle::kNone, false},
      {"hero of an enabled type under the cursor", 5, kPoint, true, true, heroHandle, true},
      {"no unit under the cursor", 5, kPoint, true, true, object_handle::kNone, false},
      {"a unit that is no hero", 5, kPoint, true, true, soldierHandle, false},
      {"the cursor misses the ground", 0, kPoint, true, false, object_handle::kNone, false},
  };
  for (const Case& c : cases) {
    g.seesAll = c.sees;
    g.onGround = c.onGround;
    g.underCursor = c.cursor;
    EXPECT_EQ(GlobalSpellManager::IsValidTargetPoint(c.at, c.type, 0), c.expected) << c.name;
  }
  // The hero's type disabled for the player; then a record that needs no ground.
  g.seesAll = g.onGround = true;
  g.underCursor = heroHandle;
  // The same hero under the same cursor passed in the table above, so the disabled type is the one
  // thing that can refuse it now.
  UnitManager::SetUnitTypeEnabled(0, GlobalSpellManager::kHeroTypeB, false);
  EXPECT_FALSE(GlobalSpellManager::IsValidTargetPoint(kPoint, 5, 0));
  g.onGround = false;
  EXPECT_FALSE(GlobalSpellManager::IsValidTargetPoint(kPoint, 1, 0));
  // Changes the loaded record in place. The same call is made just before and just after, so the
  // flag alone explains the different result.
  const_cast<GlobalSpellTypeRecord*>(GlobalSpellManager::Record(1))->noGroundNeeded = 1;
  EXPECT_TRUE(GlobalSpellManager::IsValidTargetPoint(kPoint, 1, 0));
  GlobalSpellManager::SetEnabled(false);
  EXPECT_FALSE(GlobalSpellManager::IsValidTargetPoint(kPoint, 1, 0));
}

TEST_F(GlobalSpellTest, UnitTargetedCastTestsItsTargetFromThePointForTheCaster) {
  StartSpells();
  // Far from (0, 0, 0) but within 10 of the point: the range counts from the point.
  Unit* hero = MakeUnit(GlobalSpellManager::kHeroTypeB, 0, 105.0f, 100.0f);
  // 100 away from the point, well past the gear's range of 10, while the other hero stands 5 away.
  Unit* far = MakeUnit(GlobalSpellManager::kHeroTypeB, 0, 200.0f, 100.0f);
  ASSERT_TRUE(hero && far);
  const uint32_t instances = BattleGearInstancePool::InUseCount();

  // Failures charge nothing and leave nothing behind.
  for (ObjectHandle target : {H(far), object_handle::kNone, ObjectHandle(12345), HandleOf(0)}) {
    // Four kinds of bad target: a hero out of range, no target, a handle of no unit made here, and
    // a map object's handle.
    EXPECT_EQ(Cast(5, 0, target), nullptr);
    EXPECT_EQ(Power(0), 100u);
    EXPECT_EQ(GlobalSpellManager::RunningCount(), 0u);
    // The instance count must be back where it was: gear made for a cast that then fails has to be
    // given back to the pool.
    EXPECT_EQ(BattleGearInstancePool::InUseCount(), instances);
    // Type 5 cannot be cast again while one runs, so this would be false if the failed cast had
    // left a running record.
    EXPECT_TRUE(GlobalSpellManager::CanCast(5, 0));
    EXPECT_EQ(PlayerManager::players[0].statistics.Get(PlayerStatistics::kSpellsCast), 0u);
  }

  GlobalSpell* s = Cast(5, 0, H(hero));
  ASSERT_NE(s, nullptr);
  BattleGearInstance* gear = BattleGearInstancePool::GetInstance(s->gearInstance);
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->ownerUnit, H(hero));
  EXPECT_TRUE(gear->active);

  // A sight-ranged gear asks the caster's fog (not that of no player): 1 sees, 0 does not.
  BattleGearWorld sight;
  sight.playerSees = [](int32_t player, const Z_Vector&) { return player == 1; };
  BattleGearWorld::Install(sight);
  // The target belongs to player 0 in both casts, yet player 1 succeeds and player 0 fails. It is
  // therefore the caster's sight that counts, not that of the unit's owner.
  EXPECT_NE(Cast(7, 1, H(far)), nullptr);
  EXPECT_EQ(Cast(7, 0, H(far)), nullptr);
}

TEST_F(GlobalSpellTest, PaymentCountAndCostSwitch) {
  StartSpells();
  ASSERT_NE(Cast(0), nullptr);
  EXPECT_EQ(Power(0), 90u);
  // With the costs off the payment still runs, taking at most what the caster holds.
  GlobalSpellManager::SetCostSwitch([] { return false; });
  // 4 is less than the cost of 10, so the payment has to stop at 0 instead of going below it. The
  // next cast starts from 0 and must still succeed and be counted.
  Stock(1, 4);
  ASSERT_NE(Cast(1, 1), nullptr);
  EXPECT_EQ(Power(1), 0u);
  ASSERT_NE(Cast(2, 1), nullptr);
  EXPECT_EQ(Power(1), 0u);
  EXPECT_EQ(PlayerManager::players[1].statistics.Get(PlayerStatistics::kSpellsCast), 2u);
  EXPECT_EQ(PlayerManager::players[0].statistics.Get(PlayerStatistics::kSpellsCast), 1u);
}

TEST_F(GlobalSpellTest, DurationZeroRunsAsLongAsItsGearIsActive) {
  StartSpells();
  GlobalSpell* s = Cast(2);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(s->timed);
  for (int i = 0; i < 20; ++i) Tick(100);
  EXPECT_TRUE(s->running);
  BattleGearInstance* gear = BattleGearInstancePool::GetInstance(s->gearInstance);
  ASSERT_NE(gear, nullptr);
  gear->Deactivate();
  Tick(100);
  EXPECT_FALSE(s->running);
  // The stopped spell keeps its type for one more update. Only the next one frees the record and
  // releases the gear instance.
  EXPECT_EQ(s->type, 2);
  Tick(100);
  EXPECT_TRUE(s->IsFree());
  EXPECT_FALSE(gear->InUse());

  // A released instance whose slot is taken again is not the spell's.
  s = Cast(2);
  ASSERT_NE(s, nullptr);
  const int32_t slot = s->gearInstance;
  BattleGearInstancePool::ReleaseInstance(BattleGearInstancePool::GetInstance(slot));
  BattleGearInstance* other = BattleGearInstancePool::TakeInstanceAtIndex(slot);
  ASSERT_NE(other, nullptr);
  // The newcomer has the same definition, point and player as the spell's old instance, so none of
  // these can tell the two apart. The spell must end and leave this one running.
  other->Init(kPointGear);
  other->AttachToLocation(kPoint, 0);
  other->Activate();
  ASSERT_TRUE(other->active);
  EXPECT_TRUE(TickUntilFree(s, 3));
  EXPECT_TRUE(other->InUse());
  EXPECT_TRUE(other->active);
}

TEST_F(GlobalSpellTest, TimedSpellEndsOnTimeAndAnExclusiveOneBlocksEveryType) {
  StartSpells();
  GlobalSpell* s = Cast(4);
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(GlobalSpellManager::IsFreeToCast(0));
  // This includes type 2: being recastable does not get a type past an exclusive spell. The other
  // player is not affected.
  for (int32_t t = 0; t < 10; ++t) EXPECT_FALSE(GlobalSpellManager::CanCast(t, 0)) << t;
  EXPECT_TRUE(GlobalSpellManager::CanCast(0, 1));
  EXPECT_EQ(GlobalSpellManager::FindRunning(4, 0), s);
  // 299 ticks of 100 ms are 29.9 of the 30 seconds, which leaves exactly one tick on the clock.
  for (int i = 0; i < 299; ++i) Tick(100);
  EXPECT_TRUE(s->running);
  EXPECT_EQ(s->remaining, 100u);
  Tick(100);
  EXPECT_FALSE(s->running);
  Tick(100);
  EXPECT_TRUE(s->IsFree());
  for (int32_t t = 0; t < 10; ++t) EXPECT_TRUE(GlobalSpellManager::CanCast(t, 0)) << t;
}

TEST_F(GlobalSpellTest, The65thCastIsRefusedAndChargesNothing) {
  StartSpells();
  Stock(0, 1000);
  // Type 2 is recastable and has no clock, so all 64 records can be filled with it. That costs 640
  // of 1000, so the refusals that follow come from the full table and not from a lack of power.
  for (int32_t i = 0; i < GlobalSpellManager::kSpellCount; ++i) ASSERT_NE(Cast(2), nullptr) << i;
  const uint32_t power = Power(0);
  EXPECT_EQ(Cast(2), nullptr);
  EXPECT_EQ(Cast(0), nullptr);
  EXPECT_EQ(Power(0), power);
  EXPECT_EQ(GlobalSpellManager::RunningCount(), 64u);
  // Reset frees them all, in index order again.
  GlobalSpellManager::Reset();
  EXPECT_EQ(GlobalSpellManager::RunningCount(), 0u);
  EXPECT_EQ(Cast(2)->index, 0);
}

TEST_F(GlobalSpellTest, SummonsAreTurnedEndTheSpellWhenTheyDieAndDieWhenItEnds) {
  StartSpells();
  for (int32_t type : {0, 1}) {
    const int32_t unitType = type == 0 ? GlobalSpellManager::kSummonType0 : GlobalSpellManager::kSummonType1;
    // The first round leaves two entries behind, and the checks below compare the whole list.
    g.portraits.clear();
    // The local player's cast shows the portrait; another's does not.
    GlobalSpell* other = Cast(type, 1);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(g.portraits.empty());
    GlobalSpell* s = Cast(type, 0);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(g.portraits, std::vector<int32_t>{unitType});
    Unit* u = GetUnitByHandle(s->created);
    ASSERT_NE(u, nullptr);
    EXPECT_EQ(u->GetTypeId(), unitType);
    // A half turn about z is the quaternion with z at 1 or -1 and w at 0. Both signs give the same
    // rotation, hence the absolute value.
    EXPECT_NEAR(std::fabs(u->orientation.z), 1.0f, 1e-4f);
    EXPECT_NEAR(u->orientation.w, 0.0f, 1e-2f);

    // The summon dies: the spell stops, and the portrait goes.
    u->Kill(true);
    Tick(100);
    EXPECT_FALSE(s->running);
    EXPECT_EQ(g.portraits, (std::vector<int32_t>{unitType, -unitType}));
    Tick(100);
    EXPECT_TRUE(s->IsFree());

    // The other runs out of time and its living summon is killed.
    Unit* summoned = GetUnitByHandle(other->created);
    ASSERT_NE(summoned, nullptr);
    // The clock of 30 seconds needs 300 ticks and one more to free the record, so 400 leaves some
    // margin.
    EXPECT_TRUE(TickUntilFree(other, 400));
    EXPECT_TRUE(summoned->IsDeadOrDying());
    // Still the two entries of the local player's summon: the end of another player's spell must
    // not remove a portrait that was never shown.
    EXPECT_EQ(g.portraits.size(), 2u);
  }
}

TEST_F(GlobalSpellTest, EffectPlaysBesideThePoint) {
  StartSpells();
  ASSERT_NE(Cast(3, 0, object_handle::kNone, Z_Vector{50.0f, 60.0f, 3.0f, 1.0f}), nullptr);
  ASSERT_EQ(g.effects.size(), 1u);
  EXPECT_EQ(g.effects[0].first, 12);
  // The effect is moved 7 along x only: 50 - 7 = 43, with y and z as cast.
  EXPECT_FLOAT_EQ(g.effects[0].second.x, 43.0f);
  EXPECT_FLOAT_EQ(g.effects[0].second.y, 60.0f);
  EXPECT_FLOAT_EQ(g.effects[0].second.z, 3.0f);
}

TEST_F(GlobalSpellTest, MarkedHeroDisablesBothHeroTypesAndEndsWithTheHero) {
  StartSpells();
  Unit* hero = MakeUnit(GlobalSpellManager::kHeroTypeB, 0, 100.0f, 100.0f);
  ASSERT_NE(hero, nullptr);
  GlobalSpell* s = Cast(5, 0, H(hero));
  ASSERT_NE(s, nullptr);
  EXPECT_FALSE(UnitManager::IsUnitTypeEnabled(0, GlobalSpellManager::kHeroTypeA));
  EXPECT_FALSE(UnitManager::IsUnitTypeEnabled(0, GlobalSpellManager::kHeroTypeB));
  EXPECT_TRUE(UnitManager::IsUnitTypeEnabled(1, GlobalSpellManager::kHeroTypeB));
  // A second mark of the same hero fails: its type is no longer enabled.
  Stock(0, 100);
  GlobalSpellManager::Reset();
  // Reset freed the running mark but did not enable the hero type again, so the cast still fails.
  // Enabling it by hand is all the next cast needs.
  EXPECT_EQ(Cast(5, 0, H(hero)), nullptr);
  UnitManager::SetUnitTypeEnabled(0, GlobalSpellManager::kHeroTypeB, true);
  s = Cast(5, 0, H(hero));
  ASSERT_NE(s, nullptr);
  Tick(100);
  EXPECT_TRUE(s->running);
  hero->Kill(true);
  EXPECT_TRUE(TickUntilFree(s, 3));
}

TEST_F(GlobalSpellTest, ScatterDrawsOnceAfter100msAndTheObjectsStay) {
  StartSpells();
  GlobalSpell* s = Cast(6);
  ASSERT_NE(s, nullptr);
  // A copy, so the draws made below to work out the expected values leave the game's own stream
  // and its count alone.
  Z_Random expected = SynchronisedRandoms::General();
  const uint32_t draws = SynchronisedRandoms::General().DrawCount();
  Tick(100);  // 100 ms: not yet
  EXPECT_EQ(LiveObjects(kScatterObject), 0u);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), draws);
  // The limit must be passed, not just reached: nothing appears at 100 ms and everything at 101.
  Tick(1);
  EXPECT_EQ(LiveObjects(kScatterObject), 64u);
  // 64 objects with 4 draws each.
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount() - draws, 256u);
  // The first object, from the same draws: direction yaw, orientation yaw, scale, distance.
  const float yaw = expected.RangeFloat(0.0f, 360.0f) * 0.017453292f;
  // This value is not checked, but it has to be drawn to keep the copy in step for the scale and
  // the distance.
  expected.RangeFloat(0.0f, 360.0f);
  const float scale = expected.RangeFloat(0.7f, 1.0f);
  const float distance = expected.RangeFloat(0.0f, 10.0f);
  const FakeObject& first = g.objects[1];  // after the size probe
  // Yaw 0 points along +y, so the offset is -sin in x and cos in y.
  EXPECT_NEAR(first.at.x, kPoint.x - std::sin(yaw) * distance, 1e-2f);
  EXPECT_NEAR(first.at.y, kPoint.y + std::cos(yaw) * distance, 1e-2f);
  EXPECT_NEAR(first.at.z, 1.5f * scale, 1e-5f);
  EXPECT_FLOAT_EQ(first.scale, scale);
  // Inner ring up to object 16, outer from 17.
  for (size_t i = 1; i < g.objects.size(); ++i) {
    const float d = std::hypot(g.objects[i].at.x - kPoint.x, g.objects[i].at.y - kPoint.y);
    // Slot 0 is the probe, so slot i holds object i - 1. Slots 1 to 17 are objects 0 to 16, the 17
    // of the inner ring, and the other 47 lie beyond 10. The 0.01 allows for rounding.
    if (i <= 17) EXPECT_LE(d, 10.01f) << i;
    else EXPECT_GE(d, 9.99f) << i;
  }
  EXPECT_TRUE(TickUntilFree(s, 30));
  EXPECT_EQ(LiveObjects(kScatterObject), 64u);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount() - draws, 256u);
}

TEST_F(GlobalSpellTest, ObjectsThatCannotBeMadeAreSkippedButDrawnFor) {
  StartSpells();
  // A failed size probe counts as a half extent of 0.
  g.failCreate = true;
  ASSERT_NE(Cast(6), nullptr);
  ASSERT_NE(Cast(8), nullptr);
  // Counted after both casts, so the rock circle's own draws at its cast are left out and only the
  // scatter's 256 remain. Skipping draws for failed objects would shift every later random value.
  const uint32_t draws = SynchronisedRandoms::General().DrawCount();
  Tick(200);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount() - draws, 256u);
  EXPECT_TRUE(g.objects.empty());
  EXPECT_TRUE(GlobalSpellManager::FindRunning(8, 0)->rocks.empty());
}

TEST_F(GlobalSpellTest, RockCircleOrbitsAndBobsThenEndsClean) {
  StartSpells();
  const uint32_t draws = SynchronisedRandoms::General().DrawCount();
  GlobalSpell* s = Cast(8);
  ASSERT_NE(s, nullptr);
  // 64 rocks with 6 draws each, all made at the cast.
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount() - draws, 384u);
  ASSERT_EQ(s->rocks.size(), 64u);
  EXPECT_EQ(LiveObjects(kRockObject), 64u);
  EXPECT_FLOAT_EQ(s->minimumHeight, 2.0f);
  EXPECT_FLOAT_EQ(s->maximumHeight, 6.0f);
  ASSERT_EQ(g.sounds.size(), 1u);
  EXPECT_EQ(g.sounds[0].id, GlobalSpellManager::kRockSound);
  EXPECT_TRUE(g.sounds[0].loop);
  EXPECT_EQ(s->effect, 77u);
  for (const GlobalSpell::Rock& r : s->rocks) {
    EXPECT_TRUE(r.rising);
    EXPECT_EQ(Find(r.object)->set, 7);
    EXPECT_GE(r.speed, 36.0f);
    EXPECT_LE(r.speed, 96.0f);
  }
  // One tick: each rock turns by its speed about the point, at the same distance.
  const GlobalSpell::Rock rock = s->rocks[20];
  const Z_Vector before = Find(rock.object)->at;
  Tick(100);
  const Z_Vector after = Find(rock.object)->at;
  const float d0 = std::hypot(before.x - kPoint.x, before.y - kPoint.y);
  const float d1 = std::hypot(after.x - kPoint.x, after.y - kPoint.y);
  EXPECT_NEAR(d0, d1, 1e-3f);
  const float turned = std::atan2(after.y - kPoint.y, after.x - kPoint.x) - std::atan2(before.y - kPoint.y, before.x - kPoint.x);
  // The remainder takes out whole turns where atan2 jumps. A rock going from 170 to -150 degrees
  // gives -320; less a speed of 40 that is -360, which comes out as 0.
  EXPECT_NEAR(std::remainder(turned * 57.29578f - rock.speed, 360.0f), 0.0f, 0.2f);
  // Bobbing: up to the top with set 0, down to the bottom with set 7, and back.
  bool sawTop = false, sawBottom = false;
  for (int i = 0; i < 100; ++i) {
    Tick(100);
    const GlobalSpell::Rock& r = s->rocks[20];
    EXPECT_GE(r.height, 2.0f);
    EXPECT_LE(r.height, 6.0f);
    EXPECT_FLOAT_EQ(Find(r.object)->at.z, r.height);
    // An exact comparison works only if the height is held at the limit when a rock reaches it.
    // The set is changed in that same tick: 0 on reaching 6, 7 on reaching 2.
    if (r.height == 6.0f) {
      sawTop = true;
      EXPECT_EQ(Find(r.object)->set, 0);
    }
    if (r.height == 2.0f) {
      sawBottom = true;
      EXPECT_EQ(Find(r.object)->set, 7);
    }
  }
  EXPECT_TRUE(sawTop && sawBottom);
  EXPECT_TRUE(TickUntilFree(s, 300));
  EXPECT_TRUE(s->rocks.empty());
  // The rock loop was the first sound played, so its handle is 1.
  EXPECT_EQ(g.stopped, std::vector<uint32_t>{1u});
  EXPECT_EQ(g.releasedEffect, 77u);
}

TEST_F(GlobalSpellTest, DecayingObjectRisesDecaysDiesAndGoes) {
  StartSpells();
  GlobalSpell* s = Cast(9);
  ASSERT_NE(s, nullptr);
  FakeObject* o = Find(s->created);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(o->set, 1);
  EXPECT_TRUE(o->seenBy);
  ASSERT_EQ(g.sounds.size(), 1u);
  EXPECT_EQ(g.sounds[0].id, GlobalSpellManager::kRiseSound);
  BattleGearInstance* gear = BattleGearInstancePool::GetInstance(s->gearInstance);
  ASSERT_NE(gear, nullptr);
  EXPECT_EQ(gear->definitionIndex, GlobalSpellManager::kDecayGear);
  EXPECT_EQ(gear->ownerObject, s->created);

  Tick(100);
  EXPECT_EQ(o->set, 1);
  // The object stays in set 1 until that animation has ended, whatever the time passed. The next
  // tick then starts set 0 and the decay loop, without taking health yet.
  o->ended = true;
  Tick(100);
  EXPECT_EQ(o->set, 0);
  ASSERT_EQ(g.sounds.size(), 2u);
  EXPECT_EQ(g.sounds[1].id, GlobalSpellManager::kDecaySound);
  // 50 % of 200 a second: 10 a tick of 100 ms.
  Tick(100);
  EXPECT_FLOAT_EQ(o->health, 190.0f);
  // 19 more ticks of 10 take the remaining 190 down to 0. In that same tick set 5 starts and the
  // loop stops.
  for (int i = 0; i < 19; ++i) Tick(100);
  EXPECT_LE(o->health, 0.0f);
  EXPECT_EQ(o->set, 5);
  EXPECT_EQ(g.stopped, std::vector<uint32_t>{g.sounds[1].handle});
  // Selected by hand after its health is gone, to show that the dying object is deselected. It
  // stays in the world until set 5 has ended.
  o->selected = true;
  Tick(100);
  EXPECT_FALSE(o->selected);
  EXPECT_TRUE(o->live);
  o->ended = true;
  Tick(100);
  EXPECT_FALSE(o->live);
  EXPECT_FALSE(o->seenBy);
  EXPECT_FALSE(s->running);
  Tick(100);
  EXPECT_TRUE(s->IsFree());
}

TEST_F(GlobalSpellTest, DecayingObjectTakenAwayEndsTheSpellAndItsLoop) {
  StartSpells();
  GlobalSpell* s = Cast(9);
  ASSERT_NE(s, nullptr);
  FakeObject* o = Find(s->created);
  ASSERT_NE(o, nullptr);
  o->ended = true;
  Tick(100);
  ASSERT_EQ(g.sounds.size(), 2u);
  const uint32_t loop = g.sounds[1].handle;
  o->live = false;  // deleted by something else
  EXPECT_TRUE(TickUntilFree(s, 3));
  // The loop has to be stopped through the handle the spell holds, since the object it belonged to
  // is no longer there.
  EXPECT_EQ(g.stopped, std::vector<uint32_t>{loop});
}

TEST_F(GlobalSpellTest, DecayingObjectWithoutAnInstanceOrAType) {
  StartSpells();
  // A full instance pool: the new object is deleted again and nothing is charged.
  std::vector<BattleGearInstance*> taken;
  while (BattleGearInstance* i = BattleGearInstancePool::CreateInstance(kPointGear)) taken.push_back(i);
  EXPECT_EQ(Cast(9), nullptr);
  // The object is created before its gear, so a cast that fails on the gear has to delete it
  // again.
  EXPECT_EQ(LiveObjects(kDecayObject), 0u);
  EXPECT_EQ(Power(0), 100u);
  EXPECT_EQ(GlobalSpellManager::RunningCount(), 0u);
  // So does a point spell whose gear cannot be made.
  EXPECT_EQ(Cast(2), nullptr);
  EXPECT_EQ(Power(0), 100u);
  for (BattleGearInstance* i : taken) BattleGearInstancePool::ReleaseInstance(i);
  // An object that cannot be made fails the cast.
  g.failCreate = true;
  EXPECT_EQ(Cast(9), nullptr);
  EXPECT_TRUE(GlobalSpellManager::CanCast(9, 0));
}

TEST_F(GlobalSpellTest, RestoreAfterLoadTakesBackTheSpellsByIndex) {
  StartSpells();
  Unit* hero = MakeUnit(GlobalSpellManager::kHeroTypeB, 0, 100.0f, 100.0f);
  ASSERT_NE(hero, nullptr);
  GlobalSpell* mark = Cast(5, 0, H(hero));
  GlobalSpell* rocks = Cast(8);
  GlobalSpell* decay = Cast(9);
  ASSERT_TRUE(mark && rocks && decay);
  // Puts the object past its rise, as a saved game may hold it, so that the restore has a decay
  // loop to start.
  Find(decay->created)->set = 0;
  const int32_t markGear = mark->gearInstance;

  // What a loader does: the records by index, filled from the file.
  struct Saved {
    int32_t index, type, gear;
    ObjectHandle target, created;
  };
  const Saved saved[] = {{mark->index, 5, mark->gearInstance, mark->targetUnit, mark->created},
                         {rocks->index, 8, -1, object_handle::kNone, object_handle::kNone},
                         {decay->index, 9, decay->gearInstance, object_handle::kNone, decay->created}};
  // Clears the spell records but leaves the gear instances and map objects in place, as if those
  // had been loaded already.
  GlobalSpellManager::Reset();
  g.sounds.clear();
  for (const Saved& v : saved) {
    GlobalSpell* s = GlobalSpellManager::TakeSpellAtIndex(v.index);
    ASSERT_NE(s, nullptr);
    // An index already taken gives null, so two saved records cannot claim the same spell.
    EXPECT_EQ(GlobalSpellManager::TakeSpellAtIndex(v.index), nullptr);
    s->type = v.type;
    s->caster = 0;
    // Only these fields are filled in. The sound and effect handles are left for RestoreAfterLoad
    // to make anew.
    s->running = 1;
    s->gearInstance = v.gear;
    s->targetUnit = v.target;
    s->created = v.created;
    s->point = kPoint;
  }
  EXPECT_EQ(GlobalSpellManager::TakeSpellAtIndex(64), nullptr);
  BattleGearInstance* gear = BattleGearInstancePool::GetInstance(markGear);
  ASSERT_NE(gear, nullptr);
  // Switched off so that the check after the restore proves that the spell turns its own gear on
  // again.
  gear->Deactivate();
  GlobalSpellManager::RestoreAfterLoad();
  EXPECT_TRUE(gear->active);
  ASSERT_EQ(g.sounds.size(), 2u);
  EXPECT_EQ(g.sounds[0].id, GlobalSpellManager::kRockSound);
  EXPECT_EQ(g.sounds[1].id, GlobalSpellManager::kDecaySound);
  EXPECT_EQ(GlobalSpellManager::FindRunning(8, 0)->sound, g.sounds[0].handle);
  // The rock circle raises its dust again; a second pass keeps that one.
  EXPECT_EQ(GlobalSpellManager::FindRunning(8, 0)->effect, 77u);
  g.persistentEffect = 0;
  // Not standing yet: no loop.
  Find(saved[2].created)->set = 1;
  g.sounds.clear();
  GlobalSpellManager::RestoreAfterLoad();
  // The one sound is the rock loop, played again on this pass. The decaying object is back in set
  // 1 and gets none.
  EXPECT_EQ(g.sounds.size(), 1u);
  EXPECT_EQ(g.persistentEffect, 0u);
}

TEST_F(GlobalSpellTest, StateHashFollowsTheRunningSpells) {
  StartSpells();
  const uint64_t empty = GlobalSpellManager::StateHash();
  ASSERT_NE(Cast(8), nullptr);
  const uint64_t cast = GlobalSpellManager::StateHash();
  EXPECT_NE(cast, empty);
  // One tick changes the time left and the rocks' places though the set of spells stays the same,
  // and the hash has to show it.
  Tick(100);
  EXPECT_NE(GlobalSpellManager::StateHash(), cast);
}

}  // namespace spelltest
