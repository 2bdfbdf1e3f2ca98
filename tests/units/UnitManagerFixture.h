/*
 * Gives the unit manager's tests a small in-memory database, service hooks that record what the
 * manager reports, and a fixture that joins the two. AddManagerTypes derives most record values
 * from the type index, LoadTables hands the tables to the shared Database, and the hooks write to
 * g_books, where the tests read the results. SetUp has tables and hooks in place before
 * UnitManager::Init, and runs LevelInit before a test creates units. TearDown shuts the manager
 * down first and clears the database last.
 */
#pragma once
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "scene/SynchronisedRandoms.h"
#include "tools/kit/KitDatabase.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"

// Unit types of the manager's fixture database. Type 11 is the special hero
// whose loss in a campaign disables commands.
enum ManagerType : int32_t {
  kSoldier = 0,
  kWorker = 1,
  kHero = 2,
  kCreature = 3,
  kHouse = 4,  // houses its owner: housing 5
  kMissing = 5,
  kSpecialHero = 11,
  kTypeCount = 12
};

// The books the manager keeps through its services: population, housing,
// trained counts, selection, script names and the buildings' limbo drops.
struct ManagerBooks {
  int32_t population[10] = {};
  int32_t housing[10] = {};
  // The second index is the kind the manager passes: 0 for workers, 1 for other units, 2 for
  // heroes. A trained hero counts under both 1 and 2.
  int32_t trained[10][3] = {};
  std::set<const Unit*> selected;
  // Unlike selected, which holds the present state, these two are logs in call order and keep
  // repeats, so a test can check how often a hook ran.
  std::vector<const Unit*> reselected, droppedFromBuilding;
  std::vector<std::pair<std::string, uint32_t>> names;
  int disabledHeroCommands = 0;
  bool campaign = false;
  int32_t localPlayer = 0;
};

inline ManagerBooks g_books;

inline void InstallManagerServices() {
  g_books = ManagerBooks{};
  UnitManagerServices::Reset();
  UnitManagerServices& s = UnitManagerServices::Get();
  s.addPopulation = [](int32_t p, int32_t n) {
    // Clamped at zero, so giving back more than was taken does not show: 1 - 2 reads as 0.
    g_books.population[p] += n;
    if (g_books.population[p] < 0) g_books.population[p] = 0;
  };
  s.addHousing = [](int32_t p, int32_t n) {
    g_books.housing[p] += n;
    if (g_books.housing[p] < 0) g_books.housing[p] = 0;
  };
  s.populationUsed = [](int32_t p) { return g_books.population[p]; };
  s.countTrained = [](int32_t p, int32_t kind) { ++g_books.trained[p][kind]; };
  s.isSelected = [](const Unit& u) { return g_books.selected.count(&u) != 0; };
  s.deselect = [](Unit& u) { g_books.selected.erase(&u); };
  s.reselect = [](Unit& u) {
    g_books.selected.insert(&u);
    g_books.reselected.push_back(&u);
  };
  s.registerScriptName = [](const Z_String& name, uint32_t handle) {
    g_books.names.emplace_back(name.GetNarrow(), handle);
  };
  s.dropFromBuilding = [](Unit& u) { g_books.droppedFromBuilding.push_back(&u); };
  s.isCampaign = [] { return g_books.campaign; };
  s.localPlayer = [] { return g_books.localPlayer; };
  s.disableHeroCommands = [] { ++g_books.disabledHeroCommands; };
}

// The tweak runs last on each present record and so can override the defaults set here; absent
// types do not reach it.
inline void AddManagerTypes(kit::KitDatabase& kdb, void (*tweak)(int32_t type, UnitTypeRecord& r) = nullptr) {
  for (int32_t t = 0; t < kTypeCount; ++t) {
    // Types 5 to 10 get placeholders, which keep the special hero's record at index 11.
    if (t == kMissing || (t > kMissing && t != kSpecialHero)) {
      kdb.AddAbsent<24>();
      continue;
    }
    auto& r = kdb.Add<24>();
    // UnitManagerTablesTest works its expected averages and maxima out from these formulas, so a
    // change to them has to be carried over there.
    r.maxHealth = 100 + 10 * t;
    r.sightRange = 20.0f;
    r.moveSpeed = 0.004f * static_cast<float>(t + 1);
    r.turnRate = 10;
    r.innateGear = t == kCreature ? 0 : -1;
    r.meleeWeapon = r.missileWeapon = -1;
    r.baseValue = -1;
    r.revealBitA1 = r.revealBitA2 = r.revealBitB1 = r.revealBitB2 = -1;
    r.battleGear0 = r.battleGear1 = r.battleGear2 = r.battleGear3 = -1;
    r.workerFlag = t == kWorker ? 1 : 0;
    r.heroFlag = t == kHero || t == kSpecialHero ? 1 : 0;
    r.populationCost = t == kHouse ? 2 : 1;  // population cost
    r.housing = t == kHouse ? 5 : 0;  // housing
    r.cost1 = 50 + t;
    r.cost2 = 20;
    r.cost3 = 0;
    r.trainingTime = 10000;
    if (tweak) tweak(t, r);
  }
  kdb.Add<27>();  // the creature's innate gear
}

// A failed ASSERT_TRUE leaves just this function; the caller goes on with its next statement.
inline void LoadTables(const kit::KitDatabase& kdb, std::initializer_list<int> tables) {
  for (int table : tables) {
    const std::vector<uint8_t> bytes = kdb.TableBytes(table);
    ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size())) << table;
  }
}

class UnitManagerTest : public ::testing::Test {
 public:
  static Z_Matrix At(float x, float y) {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = x;
    m.m[3][1] = y;
    return m;
  }

 protected:
  void SetUp() override {
    kit::KitDatabase kdb;
    AddManagerTypes(kdb);
    LoadTables(kdb, {24, 27});
    UnitServices::Reset();
    InstallManagerServices();
    SynchronisedRandoms::Seed(41);
    ASSERT_TRUE(UnitManager::Init());
    UnitManager::LevelInit();
  }
  void TearDown() override {
    UnitManager::Shutdown();
    UnitManagerServices::Reset();
    UnitServices::Reset();
    Database::Instance().Clear();
  }

  // Takes the type before the owner, the reverse of CreateUnit. By default the unit counts towards
  // population but not as trained.
  static Unit* Create(int32_t type, int32_t owner, float x = 100.0f, float y = 100.0f,
                      int32_t slot = UnitManager::kAnySlot, bool population = true, bool trained = false) {
    return UnitManager::CreateUnit(At(x, y), owner, type, 1.0f, slot, population, trained);
  }
  // The distance from slot 0 is the index, which presumes slots in one array, so u must be a unit
  // of the manager and not null.
  static int32_t Slot(const Unit* u) { return static_cast<int32_t>(u - UnitManager::GetUnitSlot(0)); }
  static std::vector<int32_t> Slots(const Z_List<Unit>& list) {
    std::vector<int32_t> out;
    for (auto* n = list.Head(); n; n = n->next) out.push_back(Slot(n->value));
    return out;
  }
};
