#pragma once
// A child game on the catapult map whose test sets a catapult bombarding:
// the map's battle started from the command line, and its first catapult
// fired at a point a little way off until the bombardment runs.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "scene/ObjectHandle.h"
#include "tests/game/ChildGameRun.h"

namespace childgame {

template <typename Fixture>
class CatapultChildTest : public Fixture {
 protected:
  // The catapult map, started as `vorns -map DemoCatapult.ksv`.
  ::testing::AssertionResult StartCatapultBattle() {
    std::filesystem::copy_file(std::filesystem::path(BinaryDir()) / "demo" / "Levels" / "DemoCatapult.ksv",
                               this->home_ + "/Levels/DemoCatapult.ksv");
    return this->StartBattleFromCommandLine({"-map", "DemoCatapult.ksv"});
  }
  // A second into the battle, the map's first catapult fired (loaded first)
  // at a point a little way off its building, until its bombardment began.
  static ::testing::AssertionResult FireFirstCatapult(Catapult*& catapult) {
    catapult = nullptr;
    if (!Fixture::TickFor(1000)) return ::testing::AssertionFailure() << "the battle's first second";
    uint32_t order[CatapultManager::kCatapultCount];
    if (CatapultManager::ActiveOrder(order, CatapultManager::kCatapultCount) < 1)
      return ::testing::AssertionFailure() << "the map has no catapult";
    Catapult* c = CatapultManager::Get(int32_t(order[0]));
    const Building* b = BuildingManager::Slot(object_handle::SlotOf(c->building));
    if (!b) return ::testing::AssertionFailure() << "the catapult has no building";
    c->target = Z_Vector{b->position.x + 20.0f, b->position.y + 20.0f, b->position.z, 1.0f};
    c->Fire(b->GetOwner(), true);
    if (c->readiness != Catapult::kFired) return ::testing::AssertionFailure() << "the catapult did not fire";
    if (!Fixture::TickUntil([c] { return c->phase == Catapult::kBombardment; }, 120000))
      return ::testing::AssertionFailure() << "no bombardment";
    catapult = c;
    return ::testing::AssertionSuccess();
  }
};

}  // namespace childgame
