#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tests/units/UnitOrderFixture.h"
#include "units/UnitCombatServices.h"
#include "units/UnitTickServices.h"

// What the tick passes and the dispatch asked of the layers above the units.
struct TickWorld {
  std::vector<std::string> calls;
  float regeneration = 0.0f;
  UnitTickServices::StreakValues streak;
  bool streakOn = false;
  std::vector<const Unit*> revealListAdds, revealListRemovals;
  uint32_t effectsCreated = 0;
  std::vector<float> effectParameters;
  // Dispatch: whether a search finds a target, the pushes made.
  uint32_t target = 0xFFFFFFFFu;
  bool targetIsBuilding = false;
  int searches = 0;
  std::vector<std::pair<UnitTickServices::Push, uint32_t>> pushes;
  int cargoDrops = 0;
};

inline TickWorld g_tick;

class UnitTickTest : public UnitOrderTest {
 protected:
  void SetUp() override {
    UnitOrderTest::SetUp();
    g_tick = TickWorld{};
    UnitTickServices::Reset();
    UnitTickServices& t = UnitTickServices::Get();
    t.typeRegeneration = [](const Unit&) { return g_tick.regeneration; };
    t.streakValues = [](UnitTickServices::StreakValues& v) {
      v = g_tick.streak;
      return g_tick.streakOn;
    };
    t.addToRevealList = [](Unit& u) { g_tick.revealListAdds.push_back(&u); };
    t.removeFromRevealList = [](Unit& u) { g_tick.revealListRemovals.push_back(&u); };
    t.createEffect = [](int32_t) { return ++g_tick.effectsCreated; };
    t.setEffectParameter = [](uint32_t, float v) { g_tick.effectParameters.push_back(v); };
    t.findTarget = [](Unit&, UnitTickServices::Search, const Z_Vector&, float, uint32_t& target, bool& building) {
      ++g_tick.searches;
      target = g_tick.target;
      building = g_tick.targetIsBuilding;
      return target != 0xFFFFFFFFu;
    };
    // Every worker is of a side that leaves piles; each pile counts as a drop.
    UnitCombatServices::Reset();
    UnitCombatServices& c = UnitCombatServices::Get();
    c.typeValues = [](const Unit&, UnitCombatServices::TypeValues& v) {
      v.side = 1;
      return true;
    };
    c.createPile = [](int32_t, int32_t, const Z_Vector&, float, float) {
      ++g_tick.cargoDrops;
      return true;
    };
    // The pushes queue real records in front, as the suborder types will.
    t.pushSuborder = [](Unit& u, UnitTickServices::Push kind, uint32_t target, const Z_Vector&) {
      g_tick.pushes.emplace_back(kind, target);
      static constexpr int32_t kTypes[] = {6, 9, 4, 22};
      UnitSuborder* s = Suborder(&u, kTypes[static_cast<int>(kind)]);
      if (kind == UnitTickServices::Push::kEngageUnit || kind == UnitTickServices::Push::kTendUnit)
        s->SetDataUnitID(target);
      u.orderController.PushSuborderFront(s);
    };
  }
  void TearDown() override {
    UnitTickServices::Reset();
    UnitCombatServices::Reset();
    UnitOrder::SetFatalHandler(nullptr);
    UnitOrderTest::TearDown();
  }

  // One tick of the unit passes at the fixture's clock.
  static void Pass() {
    g_world.now += 100;
    UnitManager::UpdateDetection();
    UnitManager::UpdateUnits(g_world.now);
  }
};
