#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "units/UnitOrder2.h"
#include "units/UnitSuborder.h"

class Unit;
class UnitOrderController;
class Z_ByteReader;
class Z_ByteWriter;

// A unit's order controller as a saved game keeps it (inside the unit record):
// the controller state, the order queue and the suborder queue, each record
// behind the pool index it takes again, then the animation lock, the volley
// and the two stamps.
//
// Loading comes in the saved game's two phases: ParseUnitOrders reads the
// bytes into a SavedUnitOrders no manager holds, checking all the bytes can
// tell; RestoreUnitOrders, at the battle loader's step, takes every record's
// own pool slot again and binds the queues to the unit.
struct SavedUnitOrders {
  // The record versions of the saved-game version table: controller, order,
  // suborder. 0 reads as the oldest form.
  struct Versions {
    uint32_t controller = 2, order = UnitOrder::kSavedVersion, suborder = UnitSuborder::kSavedVersion;
    // The versions of the table of the save or load that runs.
    static Versions FromTable();
  };
  static constexpr uint32_t kControllerVersion = 2;
  static constexpr uint32_t kPoolRecords = 10000;

  // The pool slots the records parsed so far in one walk have claimed, so a
  // slot named twice in a file (in one unit or across units) is refused.
  struct Claims {
    std::vector<uint8_t> orders = std::vector<uint8_t>(kPoolRecords, 0);
    std::vector<uint8_t> suborders = std::vector<uint8_t>(kPoolRecords, 0);
    // The ground-decal slots the unit records name: one decal rings one unit.
    std::vector<uint32_t> decals;
  };

  uint32_t unitHandle = 0xFFFFFFFFu;
  uint32_t stateTime = 0, reserved = 0;
  int32_t state = 0, subState = 0;
  // Scratch records: poolIndex is the slot each takes again; no pointers.
  std::vector<UnitOrder> orders;
  std::vector<UnitSuborder> suborders;
  Z_Vector knockBackTarget{0.0f, 0.0f, 0.0f, 1.0f};
  int32_t stunDuration = -1, pauseDuration = -1, scriptedAnimation = -1, scriptedAnimationVariant = -1;
  uint8_t animationLocked = 0;
  Z_Vector volleyAimPoint{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<uint32_t> volleyTargets;
  int32_t pendingAnimation = -1, lockOwner = -1;
  uint8_t volleyAtPoint = 0;
  uint32_t lastHealTime = 0, innateGearStamp = 0;
};

// The controller in the given versions' stored form.
void SaveUnitOrders(const UnitOrderController& controller, Z_ByteWriter& out,
                    const SavedUnitOrders::Versions& versions = {});
// One stored controller of the unit whose handle is unitHandle into out. A
// version above this program's, a pool slot outside the pool, claimed before
// or differing from the record's own, a record of another unit, a type the
// dispatch has no step for, a state or sub-state outside its range, more than
// 10 orders, a count beyond the bytes left or a value that is not finite
// fails; `failed` names the check (also handed to SaveGameBlocks::Fail).
bool ParseUnitOrders(Z_ByteReader& in, uint32_t unitHandle, const SavedUnitOrders::Versions& versions,
                     SavedUnitOrders::Claims& claims, SavedUnitOrders& out, const char*& failed);
// The parsed controller into the unit's: the controller cleared, each record
// taken from its own pool slot, filled and queued with the unit's pointers;
// volley targets other than units and buildings dropped. False (with
// `failed`) when a slot is not free or the unit is not the record's.
bool RestoreUnitOrders(const SavedUnitOrders& saved, Unit& unit, const char*& failed);

// Registers the order and suborder pools with the continuity record (their
// slot orders and free records' generations), for a battle whose units come
// back from the saved game.
bool RegisterUnitOrderPools();
