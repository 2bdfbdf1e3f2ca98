/*
 * Sets up the surroundings of the order tests: a clock and a model state that the tests drive, and
 * service hooks that record in g_world what the order code asks for. SetUp installs the hooks on
 * top of the unit manager's fixture, and TearDown takes them off first. The helpers list a unit's
 * queues by type and move time forward.
 */
#pragma once
#include <cstdint>
#include <vector>

#include "tests/units/UnitManagerFixture.h"
#include "units/UnitOrder2.h"
#include "units/UnitOrderController.h"
#include "units/UnitOrderPool.h"
#include "units/UnitOrderServices.h"
#include "units/UnitSuborder.h"
#include "units/UnitSuborderPool.h"

// What the order code asked of the layers above it, and the clock and the
// model state the tests drive.
struct OrderWorld {
  uint32_t now = 1000;
  bool animationEnded = false;
  std::vector<const Unit*> deaths, gearOrderChanged, gearAnimationDone, deselected;
  std::vector<uint32_t> leftUnitAttackers;
  int footprintsRemoved = 0;
  // Indexed by reservation kind, such as Unit::kWorkSpot.
  int reservationsReleased[3] = {};
};

inline OrderWorld g_world;

class UnitOrderTest : public UnitManagerTest {
 protected:
  void SetUp() override {
    UnitManagerTest::SetUp();
    // Clears records that the previous test left in the shared object.
    g_world = OrderWorld{};
    UnitServices::Get().gameTime = [] { return g_world.now; };
    // Goes before the assignments, since it would wipe them.
    UnitOrderServices::Reset();
    UnitOrderServices& s = UnitOrderServices::Get();
    s.animationEnded = [](const Unit&) { return g_world.animationEnded; };
    s.onDeath = [](Unit& u) { g_world.deaths.push_back(&u); };
    s.gearFrontOrderChanged = [](Unit& u) { g_world.gearOrderChanged.push_back(&u); };
    s.gearAnimationFinished = [](Unit& u) { g_world.gearAnimationDone.push_back(&u); };
    s.deselect = [](Unit& u) { g_world.deselected.push_back(&u); };
    s.leaveUnitAttackers = [](Unit&, uint32_t target) { g_world.leftUnitAttackers.push_back(target); };
    s.unregisterFootprint = [](Unit&) { ++g_world.footprintsRemoved; };
    s.releaseReservation = [](Unit&, int32_t kind) { ++g_world.reservationsReleased[kind]; };
  }
  void TearDown() override {
    UnitOrderServices::Reset();
    UnitManagerTest::TearDown();
  }

  // A suborder of a type for the unit, not yet queued.
  static UnitSuborder* Suborder(Unit* u, int32_t type) {
    UnitSuborder* s = UnitSuborderPool::Take();
    s->type = type;
    // The type is set first, so Init sees it. Queueing is left to the caller.
    s->Init(u, 0, 0, 0, 0);
    return s;
  }
  static std::vector<int32_t> OrderTypes(const Unit* u) {
    std::vector<int32_t> out;
    for (auto* n = u->orderController.Orders().Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
  static std::vector<int32_t> SuborderTypes(const Unit* u) {
    std::vector<int32_t> out;
    for (auto* n = u->orderController.Suborders().Head(); n; n = n->next) out.push_back(n->value->type);
    return out;
  }
  // Ticks of 100 ms.
  static void Tick(Unit* u, int ticks = 1) {
    for (int i = 0; i < ticks; ++i) {
      // The clock moves before the update, which therefore already sees the 100 ms as passed.
      g_world.now += 100;
      u->orderController.Update();
    }
  }
};
