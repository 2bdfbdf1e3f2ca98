// Places of power: capture by standing units, payment in game type 3, owner
// changes with their health rescaling, notices and deselection, the affected
// units of range-limited types, the effect queries, and the faults of stale
// carriers, bad owners and bad indexes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/GameObjectBase.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "database/GameParameters.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/buildings/BuildingFixture.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace {

// Unit types are named by their record index in table 24, so these values have to follow the order
// in which SetUp adds the unit records. The hero is the one whose heroFlag is set.
constexpr int32_t kSoldier = 0, kHero = 1, kArcher = 2;
constexpr int32_t kHall = 0;
// Narrations of the side record.
constexpr int32_t kGained = 501, kLost = 502, kOwnerGained = 503, kOwnerLost = 504;

// Place types.
enum : int32_t {
  // A place type is the index of its record in table 109. The order here must therefore match the
  // rows of the places array in SetUp. kMissing is 10 because the ten rows fill indexes 0 to 9.
  kHealthShrine = 0,  // presence-captured, range-limited, radius 10, kind 8 at 1.5, announced
  kMissileAltar = 1,  // global kind 3 at 2.0, set by scripts
  kListedOnly = 2,    // kind 17 at 3.0 for the soldier only, not global
  kListedGlobal = 3,  // kind 17 at 3.0, global, soldier listed
  kOreDiscount = 4,   // global kind 20, -5
  kFoodDiscount = 5,  // global kind 21, -7
  kPowerDiscount = 6, // global kind 22, 2
  kScholars = 7,      // global kind 13 at 0.5
  kHeroShrine = 8,    // kind 5 at 1.25 for units that gain experience
  kBrokenHealth = 9,  // presence-captured, range-limited, kind 8 at 0
  kMissing = 10,      // no record
};

// The service lambdas installed in SetUp read these globals at call time, so a test can change the
// clock, the game type or the game's end midway. The last three record what the places asked of
// the interface.
uint32_t g_now = 0;
int32_t g_gameType = 3;
bool g_gameOver = false;
std::vector<int32_t> g_narrations;
std::vector<ObjectHandle> g_deselected;
int g_alerts = 0;

// A map object as a carrier: the places see its position and sight.
class Marker : public GameObjectBase {
 public:
  // The carriers take no part in culling or the spatial index, so these hooks stay empty. A unit
  // search around a place can then meet nothing but the units a test has spawned.
  void SetScale(const Z_Vector&) override {}
  void SetScaleModifier(const Z_Vector&) override {}
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

// Builds a small world of database tables, players, managers and four carriers for each test and
// takes it down afterwards. The managers, players and database are global, so whatever TearDown
// left behind would leak into the next test.
class Places : public testing::Test {
 protected:
  // Works from the bottom up: records are built and read into the database, the parameters are
  // then looked up there, players and services follow, and the managers come after them. The
  // carriers go last.
  void SetUp() override {
    kit::KitDatabase db;
    auto& side = db.Add<19>();
    side.placeOfPowerGainedNarration = kGained;
    side.placeOfPowerLostNarration = kLost;
    side.placeOfPowerOwnerGainedNarration = kOwnerGained;
    side.placeOfPowerOwnerLostNarration = kOwnerLost;
    auto& g = db.Add<31>();
    g.placeOfPowerPeriod = 10;
    g.placeOfPowerPoints = 1;
    auto& hall = db.Add<25>();
    hall.baseMaxHitPoints = 1000;
    // Index 0 is a real record, so links that lead nowhere must hold -1. A zero in upgradesTo
    // would point the hall at itself.
    hall.upgradesTo = hall.upgradedFrom = -1;
    hall.placeOfPowerType = -1;
    buildfix::ClearEffectIds(hall);
    for (int32_t t : {kSoldier, kHero, kArcher}) {
      auto& u = db.Add<24>();
      u.maxHealth = 100;
      u.heroFlag = t == kHero ? 1 : 0;
      u.meleeWeapon = u.missileWeapon = u.innateGear = u.baseValue = -1;
      u.revealBitA1 = u.revealBitA2 = u.revealBitB1 = u.revealBitB2 = -1;
      u.battleGear0 = u.battleGear1 = u.battleGear2 = u.battleGear3 = -1;
    }
    struct PlaceDesc {
      int32_t presence, ranged, all, experienced, listed, kind;
      float factor;
      int32_t amount;
    };
    const PlaceDesc places[] = {
        {1, 1, 1, 0, -1, 8, 1.5f, 0},       {0, 0, 1, 0, -1, 3, 2.0f, 0},  {0, 0, 0, 0, kSoldier, 17, 3.0f, 0},
        {0, 0, 1, 0, kSoldier, 17, 3.0f, 0}, {0, 0, 1, 0, -1, 20, 1.0f, -5}, {0, 0, 1, 0, -1, 21, 1.0f, -7},
        {0, 0, 1, 0, -1, 22, 1.0f, 2},       {0, 0, 1, 0, -1, 13, 0.5f, 0}, {0, 0, 0, 1, -1, 5, 1.25f, 0},
        {1, 1, 1, 0, -1, 8, 0.0f, 0},
    };
    for (const PlaceDesc& d : places) {
      auto& p = db.Add<109>();
      p.capturedByPresence = d.presence;
      p.rangeLimited = d.ranged;
      p.radius = 10.0f;
      p.announce = 1;
      p.allUnitTypes = d.all;
      p.experiencedUnitTypes = d.experienced;
      // Every slot is set to -1 first because 0 is the soldier's index, and a slot left at zero
      // would list the soldier for every place.
      for (int32_t& t : p.unitTypes) t = -1;
      // The listed type sits in slot 5 with empty slots before it, so a lookup that stopped at the
      // first -1 would miss it. Rows without a listed type write -1 here again.
      p.unitTypes[5] = d.listed;
      p.effectKind = d.kind;
      p.effectFactor = d.factor;
      p.effectAmount = d.amount;
    }
    for (int table : {19, 24, 25, 31, 109}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
    }
    // Must come after the tables are read, since the record is fetched from the database. Both
    // pointers share one record here; the payment test later redirects the PlayerManager one
    // alone.
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    // 0 and 1 allied, 2 the enemy of both; 9 nature.
    for (int32_t p : {0, 1, 2, 9}) PlayerManager::SetupPlayer(p, Z_String(u"P"), 0)->active = 1;
    // Alliance is stored per player, so it is set from both sides. With one call missing, the
    // relation would hold in one direction only.
    PlayerManager::players[0].SetAlliedWith(1);
    PlayerManager::players[1].SetAlliedWith(0);
    PlayerManager::SetLocalPlayerIndex(0);
    g_now = 0;
    g_gameType = 3;
    g_gameOver = false;
    g_narrations.clear();
    g_deselected.clear();
    g_alerts = 0;
    PlaceOfPowerServices& s = PlaceOfPowerServices::Get();
    s.now = [] { return g_now; };
    s.gameType = [] { return g_gameType; };
    s.gameOver = [] { return g_gameOver; };
    s.playNarration = [](int32_t n) { g_narrations.push_back(n); };
    s.alert = [](const Z_Vector&) { ++g_alerts; };
    s.deselectCarrier = [](ObjectHandle h) { g_deselected.push_back(h); };
    // Units read their places as the game installs it.
    UnitServices::Get().techniqueProduct = [](int32_t kind, const Unit& u) {
      // This hook lets Unit::GetMaxHealth see the places, which is how a shrine with factor 1.5
      // turns 100 into 150. Kinds that are not products get 1.0, the factor that changes nothing.
      return PlaceOfPowerManager::IsProductKind(kind) ? PlaceOfPowerManager::QueryEffect(kind, u.GetOwner(), u)
                                                      : 1.0f;
    };
    ASSERT_TRUE(SpatialIndexes::SizeForMap(256.0f, 256.0f));
    ASSERT_TRUE(BuildingManager::Create());
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(PlaceOfPowerManager::Init());
    ASSERT_TRUE(RegisterHandlePoolArray(object_handle::kMapObject, markers, 4));
    // Gives the carriers live handles in the pool array registered just above, so that a place can
    // find its carrier by handle. All four stand at the same spot, so places on different markers
    // cover the same circle.
    for (uint32_t i = 0; i < 4; ++i) {
      markers[i].InitHandle(i, object_handle::kMapObject);
      markers[i].ActivateHandle();
      markers[i].position = Z_Vector{100.0f, 100.0f, 0.0f, 1.0f};
    }
  }
  // The marker pool is unregistered first because the array belongs to the fixture and dies with
  // it. The parameter pointers are cleared before the database, as they point to a record that
  // Clear removes.
  void TearDown() override {
    UnregisterHandlePool(object_handle::kMapObject);
    PlaceOfPowerManager::Shutdown();
    PlaceOfPowerServices::Reset();
    UnitServices::Reset();
    UnitManager::Shutdown();
    BuildingManager::Destroy();
    SpatialIndexes::FreeAll();
    PlayerManager::DestroyPlayers();
    PlayerManager::parameters = nullptr;
    GameParameters::current = nullptr;
    Database::Instance().Clear();
  }

  // By default the unit stands exactly on the markers, the centre of the circles, and so counts as
  // present. Tests pass coordinates when the distance matters.
  static Unit* Spawn(int32_t owner, float x = 100.0f, float y = 100.0f, int32_t type = kSoldier) {
    return UnitManager::CreateUnit(Z_Matrix(Z_Vector{x, y, 0, 1}), owner, type, 1.0f, UnitManager::kAnySlot, false,
                                   false);
  }
  // Returns null when the type has no record or the pool is full. Tests that expect success use
  // the result unchecked.
  PlaceOfPower* AtMarker(int32_t type, int32_t marker = 0) {
    return PlaceOfPowerManager::CreateAtObject(type, markers[marker].GetHandle());
  }
  // Moves the unit about 141 from the markers, far beyond the radius of 10. Writing the position
  // does not tell the spatial index, so it is updated here; otherwise a search could still find
  // the unit at its old place.
  static void Away(Unit* u) {
    u->position = Z_Vector{200.0f, 200.0f, 0.0f, 1.0f};
    u->UpdateSpatialIndex();
  }

  Marker markers[4];
};

TEST_F(Places, AlliesPresentDrawTheOwnerFromTheSeededGenerator) {
  // Repeated with the same seed the pick repeats; over seeds both allies win.
  bool won[2] = {};
  for (uint32_t seed = 1; seed <= 12; ++seed) {
    int32_t owners[2] = {-2, -2};
    for (int32_t& owner : owners) {
      // Units and places of the previous run must go first, or more units would stand in the
      // circle and the two runs would not start alike. The seed is set after that, so the draw
      // starts from the same state.
      PlaceOfPowerManager::Reset();
      UnitManager::LevelInit();
      SynchronisedRandoms::Seed(seed);
      PlaceOfPower* place = AtMarker(kHealthShrine);
      Spawn(0);
      Spawn(1, 103.0f, 100.0f);
      PlaceOfPowerManager::Capture(*place);
      owner = place->owner;
    }
    EXPECT_EQ(owners[0], owners[1]) << seed;
    ASSERT_TRUE(owners[0] == 0 || owners[0] == 1) << owners[0];
    // Both allies stand within 3 of the centre, so either may be drawn. Twelve seeds give each of
    // them a chance to win at least once.
    won[owners[0]] = true;
  }
  EXPECT_TRUE(won[0] && won[1]);
}

TEST_F(Places, EnemiesFreezeOwnershipAndOwnersKeepWhatTheyLeave) {
  PlaceOfPower* place = AtMarker(kHealthShrine);
  Unit* mine = Spawn(0);
  // Stands 5 from the centre, inside the radius of 10, so both sides are present at the first
  // capture.
  Unit* enemy = Spawn(2, 95.0f, 100.0f);
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, -1) << "an enemy in the circle freezes it";
  Away(enemy);
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, 0);
  Away(mine);
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, 0) << "leaving keeps it";
  Unit* ally = Spawn(1, 101.0f, 100.0f);
  enemy->position = Z_Vector{99.0f, 100.0f, 0.0f, 1.0f};
  enemy->UpdateSpatialIndex();
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, 0) << "frozen while enemies share the circle";
  // With the ally gone, player 2's unit at 1 from the centre is the only one left in the circle.
  // That ends the freeze, and the place passes straight from player 0 to player 2.
  Away(ally);
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, 2) << "another player's presence alone takes it";
  // A unit just outside the radius (ground distance) is not present.
  Away(enemy);
  // The distance is 10.5 against a radius of 10. Nobody is inside, so player 2 keeps the place.
  Spawn(0, 100.0f, 110.5f);
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, 2);
}

TEST_F(Places, ADefeatedOwnerLosesThePlace) {
  PlaceOfPower* place = AtMarker(kHealthShrine);
  place->SetOwner(1);
  // Gaining the place for the local player's ally has already played a narration. It is dropped so
  // that the check below sees just the loss.
  g_narrations.clear();
  PlayerManager::players[1].defeated = 1;
  // Nobody stands in the circle, so the change comes from the owner's defeat and not from another
  // player's presence.
  PlaceOfPowerManager::Capture(*place);
  EXPECT_EQ(place->owner, -1);
  EXPECT_EQ(g_narrations, std::vector<int32_t>{kLost}) << "the local player's ally lost it";
  EXPECT_TRUE(place->paymentStarted);
}

TEST_F(Places, MaximumHealthFactorKeepsHealthFractionsBothWays) {
  PlaceOfPower* place = AtMarker(kHealthShrine);
  Unit* mine = Spawn(0);
  Unit* far = Spawn(0, 150.0f, 150.0f);
  Unit* theirs = Spawn(2, 105.0f, 100.0f);
  place->SetOwner(0);
  EXPECT_EQ(mine->GetMaxHealth(), 150);
  EXPECT_EQ(mine->health, 150.0f) << "rose with the factor";
  EXPECT_EQ(far->GetMaxHealth(), 100) << "out of range";
  mine->SetHealth(75.0f, true);  // half
  EXPECT_EQ(theirs->GetMaxHealth(), 100);
  theirs->SetHealth(50.0f, true);  // half
  // One change runs both rescalings: player 0's unit goes from 75 of 150 to 50 of 100, and player
  // 2's from 50 of 100 to 75 of 150. Both stay at one half.
  place->SetOwner(2);
  EXPECT_EQ(mine->GetMaxHealth(), 100);
  EXPECT_FLOAT_EQ(mine->health, 50.0f) << "player 0 keeps its fraction as the factor goes";
  EXPECT_EQ(theirs->GetMaxHealth(), 150);
  EXPECT_FLOAT_EQ(theirs->health, 75.0f) << "the new owner's unit rises by the factor";
  EXPECT_FLOAT_EQ(far->health, 100.0f);
  // A factor of 0 rescales nothing (it would zero the health coming and
  // divide by zero going).
  PlaceOfPower* broken = AtMarker(kBrokenHealth, 1);
  // Marker 1 shares the first marker's position, so the units are inside this circle too and would
  // be rescaled if the factor of 0 were applied.
  broken->SetOwner(0);
  EXPECT_FLOAT_EQ(mine->health, 50.0f);
  broken->SetOwner(2);
  EXPECT_FLOAT_EQ(mine->health, 50.0f);
  EXPECT_TRUE(std::isfinite(theirs->health));
}

TEST_F(Places, PaymentInGameTypeThree) {
  PlaceOfPower* place = AtMarker(kMissileAltar);
  place->SetOwner(0);
  // Times are in milliseconds and the period in seconds: 25000 / 10000 gives 2 whole points. The
  // odd 5 s are not carried over, so the next point is due at 35000 and not at 30000.
  PlaceOfPowerManager::Pay(*place, 25000);
  EXPECT_EQ(PlayerManager::players[0].placeOfPowerScore, 2) << "25 s at 10 s pays 2 at once";
  EXPECT_EQ(place->lastPayment, 25000u);
  PlaceOfPowerManager::Pay(*place, 34999);
  EXPECT_EQ(PlayerManager::players[0].placeOfPowerScore, 2) << "the interval restarted";
  PlaceOfPowerManager::Pay(*place, 35000);
  EXPECT_EQ(PlayerManager::players[0].placeOfPowerScore, 3);
  // No payment in another game type, after the game's end, to nature or
  // with an interval of 0 (which would divide by zero).
  struct Case {
    int32_t gameType;
    bool over;
    int32_t owner, interval;
  };
  // Each row breaks one condition for payment and keeps the others valid. With a period of 10, the
  // 100000 ms below would otherwise pay 10 points.
  for (const Case& c : {Case{2, false, 1, 10}, Case{3, true, 1, 10}, Case{3, false, 9, 10}, Case{3, false, 1, 0},
                        Case{3, false, 1, -5}}) {
    // A local copy takes the changed period so that the database record stays as it was. The
    // pointer must be set back before the copy goes out of scope at the end of the pass.
    GameParametersRecord g = *GetGameParametersRecord(0);
    g.placeOfPowerPeriod = c.interval;
    PlayerManager::parameters = &g;
    g_gameType = c.gameType;
    g_gameOver = c.over;
    g_now = 0;
    place->SetOwner(c.owner);
    const int32_t before = PlayerManager::players[c.owner].placeOfPowerScore;
    PlaceOfPowerManager::Pay(*place, 100000);
    EXPECT_EQ(PlayerManager::players[c.owner].placeOfPowerScore, before) << c.gameType << c.over << c.owner;
    // Leaves the place without an owner, so the next SetOwner is a real change even when the same
    // player comes up again.
    place->SetOwner(-1);
    PlayerManager::parameters = GameParameters::current;
  }
}

TEST_F(Places, QueriesCombineThePlacesOfAlliedOwners) {
  // Both units stand far from the markers. None of the places used here is range-limited, so
  // distance plays no part in the results.
  Unit* soldier = Spawn(1, 10.0f, 10.0f);
  Unit* hero = Spawn(1, 10.0f, 10.0f, kHero);
  // The two altars multiply, 2.0 x 2.0 = 4.0, and player 1 gets the full product although he owns
  // just one of them.
  AtMarker(kMissileAltar, 0)->SetOwner(0);
  AtMarker(kMissileAltar, 1)->SetOwner(1);
  AtMarker(kListedOnly, 2)->SetOwner(0);
  using M = PlaceOfPowerManager;
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kMissileDamage, 1, *soldier), 4.0f) << "own and ally's altar";
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kMissileDamage, 1), 4.0f) << "global places count without a unit";
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kMissileDamage, 2), 1.0f) << "the enemy has none";
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kDamageToListedTypes, 1, *soldier), 1.0f) << "listed types only: not global";
  AtMarker(kListedGlobal, 3)->SetOwner(0);
  // The result is 3.0 and not 9.0: the listed-only place of the same kind, also owned by player 0,
  // still adds nothing.
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kDamageToListedTypes, 1, *soldier), 3.0f);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kDamageToListedTypes, 1, *hero), 1.0f) << "the hero is not listed";
  EXPECT_FLOAT_EQ(M::QueryEffect(99, 1, *soldier), 1.0f) << "an unknown kind";
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kArmour, 1, *soldier), 0.0f) << "a sum without places";
}

TEST_F(Places, CostSumsExperiencedTypesAndTheResearchFactor) {
  Building* hall = BuildingManager::CreateBuilding(kHall, 0, Z_Vector{50, 50, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(hall, nullptr);
  using M = PlaceOfPowerManager;
  // Several places may share one carrier. They sit on a building here so that its removal can be
  // tested at the end.
  for (int32_t type : {kOreDiscount, kFoodDiscount, kPowerDiscount, kScholars, kHeroShrine})
    M::CreateAtBuilding(type, hall->GetHandle())->SetOwner(0);
  // These queries pass a type index instead of a unit, as a cost is asked before the unit exists.
  // Player 1 profits through his ally, while player 2 gets 0, the neutral value of a sum.
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kOreCost, 1, kSoldier), -5.0f);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kFoodCost, 1, kSoldier), -7.0f);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kPowerCost, 0, kSoldier), 2.0f);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kPowerCost, 2, kSoldier), 0.0f);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kMeleeDamage, 0, kHero), 1.25f) << "a type that gains experience";
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kMeleeDamage, 0, kSoldier), 1.0f);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kMeleeDamage, 0), 1.0f) << "not global";
  ASSERT_TRUE(TechniqueManager::Init());
  kit::KitDatabase db;
  auto& t = db.Add<28>();
  t.foodCost = 75;
  const std::vector<uint8_t> bytes = db.TableBytes(28);
  ASSERT_TRUE(Database::Instance().ReadTable(28, bytes.data(), bytes.size()));
  // Player 1 pays the reduced price through player 0's kScholars place: 75 x 0.5 = 37.5, cut to
  // 37. Player 2, the enemy, pays the full 75.
  EXPECT_EQ(GetTechniqueFoodCost(0, 1), 37u) << "75 x 0.5 truncates";
  EXPECT_EQ(GetTechniqueFoodCost(0, 2), 75u);
  TechniqueManager::Clear();
  // The carrier gone and its slot reused: the places no longer count.
  BuildingManager::DeleteBuilding(hall);
  Building* next = BuildingManager::CreateBuilding(kHall, 2, Z_Vector{50, 50, 0, 1}, Z_Quaternion(), true);
  ASSERT_NE(next, nullptr);
  EXPECT_FLOAT_EQ(M::QueryEffect(M::kOreCost, 1, kSoldier), 0.0f);
  EXPECT_EQ(M::ActiveCount(), 0u) << "the building's removal took its places";
}

TEST_F(Places, RangeLimitedPlacesGatherAlliedUnitsWithinTheRadius) {
  PlaceOfPower* place = AtMarker(kHealthShrine);
  // Offsets of 5 and 5 give a distance of about 7.07, inside the radius. The unit at 9 and 9 is
  // about 12.73 away, though neither offset alone exceeds 10.
  Unit* in = Spawn(0, 105.0f, 105.0f);
  Unit* ally = Spawn(1, 95.0f, 100.0f);
  Unit* cornerOfSquare = Spawn(0, 109.0f, 109.0f);
  Unit* enemy = Spawn(2, 100.0f, 95.0f);
  PlaceOfPowerManager::GatherAffected(*place);
  EXPECT_EQ(place->affectedUnits.Count(), 0u) << "nobody's place reaches nobody";
  // The change of owner gathers the affected units by itself, so no call to GatherAffected is
  // needed before the checks.
  place->SetOwner(0);
  EXPECT_TRUE(place->AffectsUnit(*in));
  EXPECT_TRUE(place->AffectsUnit(*ally));
  EXPECT_FALSE(place->AffectsUnit(*cornerOfSquare)) << "in the square, out of the circle";
  EXPECT_FALSE(place->AffectsUnit(*enemy));
  Away(in);
  // The enemy has to leave before the tick, which also handles capture; the owner is checked below
  // to show that the empty circle changed nothing.
  Away(enemy);
  ally->SetDeadOrDying(true);
  PlaceOfPowerManager::Update(0);
  EXPECT_EQ(place->owner, 0);
  EXPECT_FALSE(place->AffectsUnit(*in));
  EXPECT_FALSE(place->AffectsUnit(*ally)) << "the dying are left out";
  EXPECT_EQ(place->affectedUnits.Count(), 0u);
}

TEST_F(Places, NoticesFollowTheLocalPlayersRelations) {
  // Local player 0: 1 is his ally, 2 his enemy.
  struct Case {
    int32_t from, to;
    std::vector<int32_t> told;
  };
  const Case cases[] = {
      {-1, 0, {kGained}}, {-1, 1, {kGained}}, {-1, 2, {}},      {0, 1, {}},
      {0, 2, {kLost}},    {2, 1, {kGained}},  {1, -1, {kLost}}, {2, -1, {}},
  };
  for (const Case& c : cases) {
    PlaceOfPower* place = AtMarker(kHealthShrine);
    // Written directly so that the starting owner causes no notices or deselection of its own. The
    // SetOwner below is then the single source of what is recorded.
    place->owner = c.from;
    g_narrations.clear();
    g_deselected.clear();
    g_alerts = 0;
    place->SetOwner(c.to);
    EXPECT_EQ(g_narrations, c.told) << c.from << " -> " << c.to;
    EXPECT_EQ(g_alerts, int(c.told.size()));
    // Only the local player, losing the carrier, drops it from his selection.
    EXPECT_EQ(g_deselected.size(), c.from == 0 ? 1u : 0u) << c.from << " -> " << c.to;
    // The marker is used again by the next case, so its place is removed to keep the cases apart.
    PlaceOfPowerManager::RemoveAtObject(markers[0].GetHandle());
  }
  // A building carrier (not a catapult) says nothing and takes the owner.
  Building* hall = BuildingManager::CreateBuilding(kHall, 9, Z_Vector{50, 50, 0, 1}, Z_Quaternion(), true);
  PlaceOfPower* place = PlaceOfPowerManager::CreateAtBuilding(kMissileAltar, hall->GetHandle());
  g_narrations.clear();
  // The place type has announce set like the others in SetUp and the local player gains it, so the
  // silence comes from the carrier being a building.
  place->SetOwner(0);
  EXPECT_TRUE(g_narrations.empty());
  EXPECT_EQ(hall->GetOwner(), 0);
  place->SetOwner(-1);
  EXPECT_EQ(hall->GetOwner(), 9) << "without an owner the building goes to nature";
}

TEST_F(Places, BadOwnersIndexesAndTypesChangeNothing) {
  PlaceOfPower* place = AtMarker(kMissileAltar);
  place->SetOwner(1);
  // Valid owners run from -1 for nobody to 9, so -2 and 10 are the nearest values outside on
  // either side.
  for (int32_t bad : {-2, 10, 99}) {
    place->SetOwner(bad);
    EXPECT_EQ(place->owner, 1) << bad;
  }
  EXPECT_EQ(AtMarker(kMissing), nullptr);
  EXPECT_EQ(AtMarker(-1), nullptr);
  EXPECT_EQ(PlaceOfPowerManager::TakeByIndex(-1), nullptr);
  EXPECT_EQ(PlaceOfPowerManager::TakeByIndex(100), nullptr);
  EXPECT_EQ(PlaceOfPowerManager::TakeByIndex(place->index), nullptr) << "in use";
  // Takes an index from the middle of the free list, which must stay intact for the 98 creations
  // that follow.
  PlaceOfPower* taken = PlaceOfPowerManager::TakeByIndex(57);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->index, 57);
  // The pool holds 100: two are in use, 98 more fit and the next is refused.
  for (int i = 0; i < 98; ++i) ASSERT_NE(AtMarker(kMissileAltar, 1), nullptr) << i;
  EXPECT_EQ(AtMarker(kMissileAltar, 1), nullptr);
  PlaceOfPowerManager::Reset();
  EXPECT_EQ(PlaceOfPowerManager::ActiveCount(), 0u);
  EXPECT_EQ(AtMarker(kMissileAltar)->index, 0) << "the free list runs in index order again";
  // A place whose carrier has gone is skipped by the tick and the queries.
  markers[2].Reset();
  // The owner is written directly, without the effects of SetOwner. If the place still counted,
  // the query below would give 2.0.
  AtMarker(kMissileAltar, 2)->owner = 0;
  PlaceOfPowerManager::Update(0);
  EXPECT_FLOAT_EQ(PlaceOfPowerManager::QueryEffect(PlaceOfPowerManager::kMissileDamage, 0), 1.0f);
}

}  // namespace
