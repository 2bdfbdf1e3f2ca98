// The work slots of map objects as the unit orders see them through the
// game's services: a walker to an object slot gives its own claim back, then
// asks whether another unit holds the slot; that holds for objects that hold
// no resource (a shrine, an object under attack) as for deposits.
#include <gtest/gtest.h>

#include "game/GameEconomyServices.h"
#include "tests/game/ObjectWorldFixture.h"
#include "units/Unit.h"
#include "units/UnitEconomyServices.h"
#include "units/UnitOrderServices.h"

namespace {

using objfix::ObjectWorld;

TEST_F(ObjectWorld, AnObjectSlotIsOccupiedOnlyUntilItsHolderGivesItBack) {
  GameEconomyServices::Install();
  const UnitOrderServices& o = UnitOrderServices::Get();
  ASSERT_TRUE(o.objectWorkSlotOccupied && o.attachToObjectSlot && o.releaseObjectSlot);
  Object* used = Make(objfix::kPickable);  // four slots, no resource
  Object* deposit = Make(objfix::kDeposit, 120.0f, 100.0f);
  ASSERT_NE(used, nullptr);
  ASSERT_NE(deposit, nullptr);
  Unit walker, other;
  for (Object* object : {used, deposit}) {
    const uint32_t h = object->GetHandle();
    o.attachToObjectSlot(walker, h, 2);
    EXPECT_TRUE(o.objectWorkSlotOccupied(h, 2)) << object->GetTypeId();
    EXPECT_FALSE(o.objectWorkSlotOccupied(h, 1)) << object->GetTypeId();
    o.releaseObjectSlot(walker);
    EXPECT_FALSE(o.objectWorkSlotOccupied(h, 2)) << object->GetTypeId() << ": the walker's own claim is given back";
    o.attachToObjectSlot(other, h, 2);
    o.releaseObjectSlot(walker);
    EXPECT_TRUE(o.objectWorkSlotOccupied(h, 2)) << object->GetTypeId() << ": another unit's claim stays";
    o.releaseObjectSlot(other);
  }
  EXPECT_FALSE(o.objectWorkSlotOccupied(used->GetHandle(), 99)) << "a slot the object lacks";
  EXPECT_FALSE(o.objectWorkSlotOccupied(object_handle::kNone, 0)) << "no object";
  UnitOrderServices::Reset();
  UnitEconomyServices::Reset();
}

}  // namespace
