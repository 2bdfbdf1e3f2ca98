#pragma once
#include <cstdint>

#include "scene/ObjectHandle.h"

struct Z_Vector;
struct Z_Quaternion;
class Z_BitArray;

// The builders of the game-command records: each appends one record to the
// turn buffer instead of changing the battle, so that every machine runs it in
// the same turn. Handles are taken from the objects at the time of the call.
// Builders that carry a modifier take the caller's key byte: bits 0-1 flag A,
// 2-3 the queue bit, 4-5 flag B, each tested as any bit set.
class GameCommands {
 public:
  static constexpr uint16_t kOpcodeCount = 74;
  // Unit sets never describe more units than the unit pool holds: at most
  // 8 + 4 x 32 bytes on the wire.
  static constexpr uint32_t kMaxSetBits = 1000;

  // The command preferences of the current profile, copied from it when a
  // battle loads. The switch and flag B are taken when the battle starts;
  // flag A is read at each command.
  struct Preferences {
    bool commandSwitch = false;
    bool flagA = false;
    bool flagB = false;
    // The profile's order-queue option: a click queues its order unless the
    // queue keys are held (clear: it queues only while they are held).
    bool queueOrders = false;
  };
  static Preferences profile;
  // The profile behind the copies above: the flag-A preference read at each
  // command, and where a toggled flag-B preference is stored. Unset, the
  // copies serve alone.
  static bool (*readFlagAPreference)();
  static void (*storeFlagBPreference)(bool value);

  // The battle starts: copies the switch and the flag-B preference and sends
  // the local player's flag-B preference.
  static void BattleStart(int32_t localPlayer);
  // The flag-B preference key: toggles and stores the preference and sends it.
  static void ToggleFlagBPreference(int32_t localPlayer);
  // The flag-B default the builders write now (the HUD's order-queue mode).
  static bool FlagBPreference() { return flagBPreference; }
  // The modifier byte of a click. The active key bindings' Control and Alt
  // requests (their keys' one-shot latches) invert flag A and flag B once:
  // both are cleared here.
  static uint8_t ComputeModifier(uint8_t keys);
  // The same byte with the requests left latched (what the cursor shows).
  static uint8_t PeekModifier(uint8_t keys);
  static void ResetModifierState();

  static void AddSelectUnitCommand(ObjectHandle unit);
  static void AddSelectUnitsCommand(int32_t player, uint32_t listKey, const Z_BitArray& set);
  static void AddDeselectUnitCommand(ObjectHandle unit);
  static void AddDeselectAllUnitsCommand();
  static void AddSelectBuildingCommand(ObjectHandle building);
  static void AddDeselectBuildingCommand();
  static void AddSelectObjectCommand(ObjectHandle object);
  static void AddDeselectObjectCommand();
  static void AddDestroyBuildingCommand(bool cancel, ObjectHandle building);
  static void AddConstructBuildingCommand(uint8_t keys, bool flag, uint16_t buildingType, float x, float y,
                                          const Z_Quaternion& rotation);
  static void AddGarrisonCommand(uint8_t keys, ObjectHandle building);
  static void AddUngarrisonUnitCommand(bool all, ObjectHandle building, ObjectHandle unit);
  static void AddProduceCommand(uint16_t typeId, uint16_t entryKind, ObjectHandle building);
  static void AddCancelProductionCommand(uint16_t entry, ObjectHandle building);
  static void AddGuardObjectCommand(uint8_t keys, ObjectHandle target);
  static void AddGuardLocationCommand(uint8_t keys, float x, float y, float z);
  static void AddStandGroundCommand(uint8_t keys);
  static void AddAttackPositionCommand(uint8_t keys, float x, float y, float z);
  static void AddPatrolCommand(uint8_t keys, float x, float y);
  static void AddDirectMoveCommand(uint8_t keys, const Z_Vector& target);
  static void AddSetControlGroupCommand(uint16_t key);
  static void AddAddToControlGroupCommand(uint16_t key);
  static void AddSelectControlGroupCommand(uint16_t key);
  static void AddPurchaseBattleGearCommand(uint16_t gearType, uint16_t instance, int32_t player);
  static void AddRallyPointOnBuildingCommand(uint8_t keys, float x, float y, float z, ObjectHandle building);
  static void AddSetRallyPointCommand(uint8_t keys, ObjectHandle target, ObjectHandle building);
  static void AddMoveToPositionCommand(uint8_t keys, float x, float y, float z);
  static void AddUnitTargetCommand(uint8_t keys, float targetX, float targetY, ObjectHandle target);
  static void AddBuildingTargetCommand(uint8_t keys, uint16_t clickKind, float x, float y, float z,
                                       ObjectHandle building);
  static void AddObjectTargetCommand(uint8_t keys, float x, float y, float z, ObjectHandle object);
  static void AddGroupShoutCommand(int32_t player);
  static void AddCastGlobalSpellCommand(int32_t player, uint16_t spell, ObjectHandle target, const Z_Vector& position);
  static void AddAllyAlertCommand(uint16_t alertType);
  static void AddAllyMinimapSignal5Command(float x, float y);
  static void AddAllyMinimapSignal6Command(float x, float y);
  static void AddBattleGearActivateCommand(int32_t player, uint32_t listKey, uint8_t keys, uint16_t gearType,
                                           ObjectHandle firstUnit, const Z_BitArray& set);
  static void AddBattleGearOnUnitCommand(int32_t player, uint8_t keys, uint16_t gearType, ObjectHandle firstUnit,
                                         uint32_t listKey, ObjectHandle target, const Z_BitArray& set);
  static void AddBattleGearOnBuildingCommand(int32_t player, uint32_t listKey, ObjectHandle firstUnit, uint8_t keys,
                                             uint16_t gearType, ObjectHandle building, const Z_BitArray& set);
  static void AddBattleGearOnObjectCommand(int32_t player, uint32_t listKey, uint8_t keys, uint16_t gearType,
                                           ObjectHandle object, const Z_BitArray& set);
  static void AddBattleGearOnLocationCommand(int32_t player, uint32_t listKey, ObjectHandle firstUnit, uint8_t keys,
                                             uint16_t gearType, float x, float y, float z, const Z_BitArray& set);
  static void AddObjectGearOnLocationCommand(uint16_t gearType, float x, float y, float z);
  static void AddBattleGearDeactivateCommand(int32_t player, uint32_t listKey, uint16_t mod, uint32_t gearType,
                                             const Z_BitArray& set);
  // usable: the object is alive and active (no record otherwise).
  static void AddActivateObjectGearCommand(ObjectHandle object, bool usable);
  static void AddCatapultFireCommand(bool forceLoad, float x, float y, float z);
  static void AddBuildingAttackUnitCommand(ObjectHandle unit);
  static void AddBuildingAttackBuildingCommand(ObjectHandle building);
  static void AddSelectionAnimationCommand();
  static void AddAttackUnitCommand(uint8_t keys, ObjectHandle target);
  static void AddKillUnitCommand(ObjectHandle unit);
  // Only a pause travels as a command; the resume is a session message.
  static void AddPauseCommand(int32_t player, bool pause);
  static void AddSetOrderFlagBCommand(uint8_t keys, ObjectHandle building);
  static void AddSetFlagBPreferenceCommand(int32_t player, bool value);
  static void AddSetGroupMovementCommand(int32_t player, bool value);
  // The player's cinematic skip: every machine carries it out at the same turn.
  static void AddSkipCinematicCommand();

 private:
  static bool commandSwitch;
  static bool flagBPreference;
};
