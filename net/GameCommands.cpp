/*
 * Encodes player orders as little-endian records: an opcode word, then fields whose sizes and
 * places must match the executor's length table and readers. A temporary Record collects the bytes
 * and Send hands them to the turn buffer. Many orders first pass the key byte through
 * ComputeModifier, which mixes held keys, preferences and the one-shot Control and Alt requests,
 * then uses the requests up. BattleStart belongs before such orders, because it copies the
 * preferences they depend on.
 */
#include "net/GameCommands.h"

#include <cstring>

#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "net/TurnBuffer.h"

GameCommands::Preferences GameCommands::profile;
bool (*GameCommands::readFlagAPreference)() = nullptr;
void (*GameCommands::storeFlagBPreference)(bool) = nullptr;
bool GameCommands::commandSwitch = false;
bool GameCommands::flagBPreference = false;

namespace {

// One record, built on the stack (no allocation per command).
class Record {
 public:
  explicit Record(uint16_t opcodeWord) { U16(opcodeWord); }
  Record& U8(uint8_t v) {
    // A byte that no longer fits is dropped, so an overlong record ends short instead of running
    // past the array.
    if (size_ < sizeof(bytes_)) bytes_[size_++] = v;
    return *this;
  }
  // Low byte first, the order in which the executor's ReadU16 and ReadU32 put the values back
  // together.
  Record& U16(uint16_t v) { return U8(uint8_t(v)).U8(uint8_t(v >> 8)); }
  Record& U32(uint32_t v) { return U16(uint16_t(v)).U16(uint16_t(v >> 16)); }
  Record& F32(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return U32(bits);
  }
  Record& Zeros(uint32_t n) {
    while (n--) U8(0);
    return *this;
  }
  // The whole serialised set; false when it is larger than the unit pool allows.
  bool Set(const Z_BitArray& set) {
    // On false the callers skip Send, so an order with too large a set is not queued at all.
    if (set.BitCount() > GameCommands::kMaxSetBits) return false;
    // RecordLength finds the bit count 4 bytes into the set and works out the number of words from
    // it. WordCount() must agree: 1000 bits mean 32 words.
    U32(set.SetCount()).U32(set.BitCount());
    for (uint32_t i = 0; i < set.WordCount(); ++i) U32(set.Data()[i]);
    return true;
  }
  void Send() { TurnBuffer::Instance().Append(bytes_, size_); }
  uint32_t Size() const { return size_; }

 private:
  uint8_t bytes_[TurnBuffer::kCapacity];
  uint32_t size_ = 0;
};

// Each flag owns two bits. Either one in the key byte counts as held, and a computed modifier sets
// both, so 0x01 and 0x02 have the same effect.
constexpr uint8_t kFlagA = 0x03, kQueue = 0x0C, kFlagB = 0x30;

}  // namespace

void GameCommands::ResetModifierState() {
  KeyBindings::Active().controlRequest = KeyBindings::Active().altRequest = 0;
  commandSwitch = profile.commandSwitch;
  flagBPreference = profile.flagB;
}

uint8_t GameCommands::ComputeModifier(uint8_t keys) {
  // Must run before the requests are cleared, since it reads them.
  const uint8_t computed = PeekModifier(keys);
  KeyBindings& requests = KeyBindings::Active();
  requests.controlRequest = requests.altRequest = 0;
  return computed;
}

uint8_t GameCommands::PeekModifier(uint8_t keys) {
  // Refreshes the cached copy even for a peek. With the switch off the preference is not read and
  // flag A starts out set.
  if (commandSwitch && readFlagAPreference) profile.flagA = readFlagAPreference();
  bool flagA = commandSwitch ? profile.flagA : true;
  KeyBindings& requests = KeyBindings::Active();
  // A held key and a latched request together still invert the flag once, not twice.
  if ((keys & kFlagA) || requests.controlRequest) flagA = !flagA;
  bool flagB = flagBPreference;
  if ((keys & kFlagB) || requests.altRequest) flagB = !flagB;
  // Held keys and the option cancel out: with queueOrders set, keys 0x04 do not queue and keys 0
  // do.
  const bool queue = ((keys & kQueue) != 0) != profile.queueOrders;
  // With the switch, the flag B preference and queueOrders off and no requests, keys 0 give 0x03,
  // 0x04 gives 0x0F and 0x01 gives 0.
  return uint8_t((flagA ? kFlagA : 0) | (queue ? kQueue : 0) | (flagB ? kFlagB : 0));
}

namespace {
// Commands that carry flag B alone keep the caller's other bits.
uint8_t FlagBOnly(uint8_t keys) {
  // Uses up both requests, although only flag B's bits are kept. With the flag B preference on and
  // no request, keys 0x05 become 0x35.
  uint8_t computed = GameCommands::ComputeModifier(keys);
  return uint8_t((keys & ~kFlagB) | (computed & kFlagB));
}
}  // namespace

void GameCommands::BattleStart(int32_t localPlayer) {
  // Comes first so that the value sent is the profile's, not one left from an earlier battle.
  ResetModifierState();
  AddSetFlagBPreferenceCommand(localPlayer, flagBPreference);
}

void GameCommands::ToggleFlagBPreference(int32_t localPlayer) {
  // Takes effect here at once: modifiers computed after this use the new default, even before the
  // record has run.
  flagBPreference = !flagBPreference;
  profile.flagB = flagBPreference;
  if (storeFlagBPreference) storeFlagBPreference(flagBPreference);
  AddSetFlagBPreferenceCommand(localPlayer, flagBPreference);
}

void GameCommands::AddSelectUnitCommand(ObjectHandle unit) { Record(0).U32(unit).Send(); }

// player must be the sender, because ResolveUnitSet yields no units when this word differs from
// the executing player. listKey must be the key under which the set's bits were numbered.
void GameCommands::AddSelectUnitsCommand(int32_t player, uint32_t listKey, const Z_BitArray& set) {
  Record r(1);
  r.U16(uint16_t(player)).U32(listKey);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddDeselectUnitCommand(ObjectHandle unit) { Record(2).U32(unit).Send(); }
void GameCommands::AddDeselectAllUnitsCommand() { Record(3).Send(); }
void GameCommands::AddSelectBuildingCommand(ObjectHandle building) { Record(4).U32(building).Send(); }
void GameCommands::AddDeselectBuildingCommand() { Record(5).Send(); }
void GameCommands::AddSelectObjectCommand(ObjectHandle object) { Record(6).U32(object).Send(); }
void GameCommands::AddDeselectObjectCommand() { Record(7).Send(); }

void GameCommands::AddDestroyBuildingCommand(bool cancel, ObjectHandle building) {
  Record(8).U8(cancel ? 1 : 0).U32(building).Send();
}

void GameCommands::AddConstructBuildingCommand(uint8_t keys, bool flag, uint16_t buildingType, float x, float y,
                                               const Z_Quaternion& rotation) {
  uint8_t mod = ComputeModifier(keys);
  // flag travels in the opcode's top bit: 9 becomes 0x8009, which the executor masks back to 9 for
  // length and dispatch. The rotation goes out with w first.
  Record(uint16_t(9 | (flag ? 0x8000 : 0)))
      .U16(mod).U16(buildingType).F32(x).F32(y)
      .F32(rotation.w).F32(rotation.x).F32(rotation.y).F32(rotation.z)
      .Send();
}

void GameCommands::AddGarrisonCommand(uint8_t keys, ObjectHandle building) {
  Record(10).U16(ComputeModifier(keys)).U32(building).Send();
}

void GameCommands::AddUngarrisonUnitCommand(bool all, ObjectHandle building, ObjectHandle unit) {
  Record(11).U16(all ? 1 : 0).U32(building).U32(unit).Send();
}

void GameCommands::AddProduceCommand(uint16_t typeId, uint16_t entryKind, ObjectHandle building) {
  Record(12).U16(typeId).U16(entryKind).U32(building).Send();
}

void GameCommands::AddCancelProductionCommand(uint16_t entry, ObjectHandle building) {
  Record(13).U16(entry).U32(building).Send();
}

void GameCommands::AddGuardObjectCommand(uint8_t keys, ObjectHandle target) {
  Record(15).U16(ComputeModifier(keys)).U32(target).U32(object_handle::KindOf(target)).Send();
}

void GameCommands::AddGuardLocationCommand(uint8_t keys, float x, float y, float z) {
  Record(16).U16(ComputeModifier(keys)).F32(x).F32(y).F32(z).Send();
}

// Sends the key byte as given, so latched requests stay pending for the next order that computes a
// modifier.
void GameCommands::AddStandGroundCommand(uint8_t keys) { Record(17).U16(keys).Send(); }

void GameCommands::AddAttackPositionCommand(uint8_t keys, float x, float y, float z) {
  Record(18).U16(ComputeModifier(keys)).F32(x).F32(y).F32(z).Send();
}

void GameCommands::AddPatrolCommand(uint8_t keys, float x, float y) {
  Record(19).U16(ComputeModifier(keys)).F32(x).F32(y).Send();
}

void GameCommands::AddDirectMoveCommand(uint8_t keys, const Z_Vector& target) {
  // The zeros keep target at offset 16 and the record at the 32 bytes the length table expects.
  Record(20).U16(FlagBOnly(keys)).Zeros(12).F32(target.x).F32(target.y).F32(target.z).F32(target.w).Send();
}

void GameCommands::AddSetControlGroupCommand(uint16_t key) { Record(25).U16(key).Send(); }
void GameCommands::AddAddToControlGroupCommand(uint16_t key) { Record(26).U16(key).Send(); }
// Opcode 27 is passed over: it has no length in the executor's table, so a record with it would
// fail the walk.
void GameCommands::AddSelectControlGroupCommand(uint16_t key) { Record(28).U16(key).Send(); }

void GameCommands::AddPurchaseBattleGearCommand(uint16_t gearType, uint16_t instance, int32_t player) {
  Record(31).U16(gearType).U16(instance).U32(uint32_t(player)).Send();
}

void GameCommands::AddRallyPointOnBuildingCommand(uint8_t keys, float x, float y, float z, ObjectHandle building) {
  Record(33).U16(ComputeModifier(keys)).F32(x).F32(y).F32(z).U32(building).Send();
}

void GameCommands::AddSetRallyPointCommand(uint8_t keys, ObjectHandle target, ObjectHandle building) {
  Record(34).U16(ComputeModifier(keys)).U32(target).U32(building).Send();
}

void GameCommands::AddMoveToPositionCommand(uint8_t keys, float x, float y, float z) {
  // Returns before ComputeModifier, so a skipped position does not use up the requests.
  if (x == 0.0f || y == 0.0f) return;
  uint8_t mod = ComputeModifier(keys);
  // Read before ResetMode, because the last two bytes depend on it: mode 2 sends 1 and 0, mode 3
  // sends 0 and 1, other modes send two zeros.
  int32_t mode = GameMouse::Mode();
  bool targeting = mode == 2 || mode == 3;
  if (targeting) GameMouse::ResetMode();
  Record(35).U16(mod).F32(x).F32(y).F32(z).U8(mode == 2 ? 1 : 0).U8(mode == 3 ? 1 : 0).Send();
}

void GameCommands::AddUnitTargetCommand(uint8_t keys, float targetX, float targetY, ObjectHandle target) {
  Record(36).U16(ComputeModifier(keys)).F32(targetX).F32(targetY).U32(0).U32(target).Send();
}

void GameCommands::AddBuildingTargetCommand(uint8_t keys, uint16_t clickKind, float x, float y, float z,
                                            ObjectHandle building) {
  // The zero word puts clickKind at offset 6 and building at offset 20.
  Record(37).U16(ComputeModifier(keys)).U16(0).U16(clickKind).F32(x).F32(y).F32(z).U32(building).Send();
}

void GameCommands::AddObjectTargetCommand(uint8_t keys, float x, float y, float z, ObjectHandle object) {
  Record(38).U16(ComputeModifier(keys)).F32(x).F32(y).F32(z).U32(object).Send();
}

void GameCommands::AddGroupShoutCommand(int32_t player) { Record(40).U16(uint16_t(player)).Send(); }

void GameCommands::AddCastGlobalSpellCommand(int32_t player, uint16_t spell, ObjectHandle target,
                                             const Z_Vector& position) {
  // Six zero bytes fill offsets 10 to 15, so position starts at 16.
  Record(41).U16(uint16_t(player)).U16(spell).U32(target).Zeros(6)
      .F32(position.x).F32(position.y).F32(position.z).F32(position.w).Send();
}

void GameCommands::AddAllyAlertCommand(uint16_t alertType) { Record(46).U16(alertType).Send(); }
void GameCommands::AddAllyMinimapSignal5Command(float x, float y) { Record(47).F32(x).F32(y).Send(); }
void GameCommands::AddAllyMinimapSignal6Command(float x, float y) { Record(48).F32(x).F32(y).Send(); }

void GameCommands::AddBattleGearActivateCommand(int32_t player, uint32_t listKey, uint8_t keys, uint16_t gearType,
                                                ObjectHandle firstUnit, const Z_BitArray& set) {
  Record r(49);
  // The key directly follows the player word, at offset 4, where KeyOffset expects it for each
  // set-carrying record but 50.
  r.U16(uint16_t(player)).U32(listKey).U16(ComputeModifier(keys)).U16(gearType).U32(firstUnit);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddBattleGearOnUnitCommand(int32_t player, uint8_t keys, uint16_t gearType,
                                              ObjectHandle firstUnit, uint32_t listKey, ObjectHandle target,
                                              const Z_BitArray& set) {
  Record r(50);
  // Here the key comes after firstUnit, at offset 2 + 2 + 2 + 2 + 4 = 12. KeyOffset has a special
  // case for this, and the two must change together.
  r.U16(uint16_t(player)).U16(ComputeModifier(keys)).U16(gearType).U32(firstUnit).U32(listKey).U32(target);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddBattleGearOnBuildingCommand(int32_t player, uint32_t listKey, ObjectHandle firstUnit,
                                                  uint8_t keys, uint16_t gearType, ObjectHandle building,
                                                  const Z_BitArray& set) {
  Record r(51);
  r.U16(uint16_t(player)).U32(listKey).U32(firstUnit).U16(ComputeModifier(keys)).U16(gearType).U32(building);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddBattleGearOnObjectCommand(int32_t player, uint32_t listKey, uint8_t keys, uint16_t gearType,
                                                ObjectHandle object, const Z_BitArray& set) {
  Record r(52);
  r.U16(uint16_t(player)).U32(listKey).U16(ComputeModifier(keys)).U16(gearType).U32(object);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddBattleGearOnLocationCommand(int32_t player, uint32_t listKey, ObjectHandle firstUnit,
                                                  uint8_t keys, uint16_t gearType, float x, float y, float z,
                                                  const Z_BitArray& set) {
  Record r(53);
  // The longest fixed part of the set-carrying records: 28 bytes, plus at most 8 + 4 x 32 = 136
  // for the set, makes 164.
  r.U16(uint16_t(player)).U32(listKey).U32(firstUnit).U16(ComputeModifier(keys)).U16(gearType).F32(x).F32(y).F32(z);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddObjectGearOnLocationCommand(uint16_t gearType, float x, float y, float z) {
  Record(55).U16(0).U16(gearType).F32(x).F32(y).F32(z).Send();
}

void GameCommands::AddBattleGearDeactivateCommand(int32_t player, uint32_t listKey, uint16_t mod, uint32_t gearType,
                                                  const Z_BitArray& set) {
  Record r(59);
  // mod goes out as given, without ComputeModifier, so requests stay latched. gearType takes 4
  // bytes here but 2 in records 49 to 53.
  r.U16(uint16_t(player)).U32(listKey).U16(mod).U32(gearType);
  if (r.Set(set)) r.Send();
}

void GameCommands::AddActivateObjectGearCommand(ObjectHandle object, bool usable) {
  if (usable) Record(60).U32(object).Send();
}

void GameCommands::AddCatapultFireCommand(bool forceLoad, float x, float y, float z) {
  Record(61).U16(forceLoad ? 1 : 0).F32(x).F32(y).F32(z).Send();
}

void GameCommands::AddBuildingAttackUnitCommand(ObjectHandle unit) { Record(62).U32(unit).Send(); }
void GameCommands::AddBuildingAttackBuildingCommand(ObjectHandle building) { Record(63).U32(building).Send(); }
void GameCommands::AddSelectionAnimationCommand() { Record(64).Send(); }

void GameCommands::AddAttackUnitCommand(uint8_t keys, ObjectHandle target) {
  Record(65).U16(FlagBOnly(keys)).U32(target).Send();
}

void GameCommands::AddKillUnitCommand(ObjectHandle unit) { Record(66).U32(unit).Send(); }

void GameCommands::AddPauseCommand(int32_t player, bool pause) {
  if (pause) Record(68).U16(uint16_t(player)).U8(1).Send();
}

void GameCommands::AddSetOrderFlagBCommand(uint8_t keys, ObjectHandle building) {
  // Reads the queue keys directly, so profile.queueOrders does not invert them: 0x04 or 0x08 sends
  // 0x0C whatever the option says.
  Record(69).U16(keys & kQueue ? kQueue : 0).U32(building).Send();
}

void GameCommands::AddSetFlagBPreferenceCommand(int32_t player, bool value) {
  // The player takes 4 bytes and the value 1, for 7 in all; record 71 uses a word for each.
  Record(70).U32(uint32_t(player)).U8(value ? 1 : 0).Send();
}

void GameCommands::AddSetGroupMovementCommand(int32_t player, bool value) {
  Record(71).U16(uint16_t(player)).U16(value ? 1 : 0).Send();
}

void GameCommands::AddSkipCinematicCommand() { Record(73).Send(); }
