// Saving and restoring the game mouse: its click mode with the spell or the
// battle gear it aims, the two request latches, a building placement under
// way with its angles, and whether it is switched off.
#include <cmath>
#include <cstdint>

#include "control/GameMouse.h"
#include "control/KeyBindings.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "powers/BattleGearManager.h"
#include "powers/GlobalSpellManager.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

// The record's version word in the version table, and this program's version.
constexpr uint32_t kVersionWord = 38;
constexpr uint32_t kVersion = 3;
constexpr int32_t kModeCount = 13;
constexpr int32_t kAbilityMode = 9, kSpellMode = 12;
// The old derivation's mode that no click enters.
constexpr int32_t kUnusedMode = 11;
constexpr int32_t kBuildingTypeCount = 41;
// The modes the twelve bytes of the older records stand for, in file order.
constexpr int32_t kOldModes[12] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 9, 12};

struct Record {
  uint8_t disabled = 0;
  int32_t spell = -1;
  uint8_t controlRequest = 0, altRequest = 0;
  int32_t gear = -1;
  uint8_t placing = 0;
  int32_t buildingType = -1;
  float angles[2] = {0.0f, 0.0f};
  int32_t decal = -1;
  int32_t mode = 0;
};

struct Parsed {
  bool present = false;
  Record record;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

// What the restore found the battle can take, waiting for the mouse's set-up.
struct Pending {
  bool waiting = false;
  bool disabled = false;
  int32_t mode = 0, spell = -1;
  const void* checker = nullptr;
  uint8_t controlRequest = 0, altRequest = 0;
  int32_t buildingType = -1;  // -1: no placement
  float angles[2] = {0.0f, 0.0f};
};
Pending g_pending;

// The gear instance id of a checker: the used slot it is, else -1.
int32_t GearIdOf(const void* checker) {
  if (!checker) return -1;
  for (int32_t index : BattleGearManager::UsedSlots())
    if (BattleGearManager::FindUsedSlot(index) == checker) return index;
  return -1;
}

bool ValidSpell(int32_t spell) {
  if (spell < 0 || spell >= GlobalSpellManager::kTypeCount) return false;
  const GlobalSpellTypeRecord* r = GetGlobalSpellTypeRecord(spell);
  return r && r->present;
}

bool PlaceableType(int32_t type) {
  if (type < 0 || type >= kBuildingTypeCount) return false;
  const BuildingTypeRecord* r = GetBuildingTypeRecord(type);
  return r && r->present;
}

float FiniteOrZero(float v) { return std::isfinite(v) ? v : 0.0f; }

bool ReadModeBytes(Z_ByteReader& in, uint32_t count, uint32_t first, int32_t& mode) {
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t b = 0;
    if (!in.ReadU8(b)) return false;
    if (b != 0 && mode == 0) mode = kOldModes[first + i];
  }
  return true;
}

}  // namespace

bool GameMouse::Save(Z_ByteWriter& out) {
  const KeyBindings& keys = KeyBindings::Active();
  out.WriteU8(disabled ? 1 : 0);
  out.WriteI32(spellType);
  out.WriteU32(0);
  out.WriteU8(keys.controlRequest);
  out.WriteU8(keys.altRequest);
  out.WriteU8(0);
  out.WriteI32(mode == kAbilityMode ? GearIdOf(targetChecker) : -1);
  out.WriteU32(0);
  out.WriteU8(placing);
  out.WriteI32(placementType);
  out.WriteF32(PlacementKeyAngle());
  out.WriteF32(PlacementDragAngle());
  // The footprint is drawn without a decal of the global pool.
  out.WriteI32(-1);
  out.WriteI32(mode);
  return true;
}

bool GameMouse::Parse(Z_ByteReader& in) {
  DiscardParsed();
  DropRestored();
  const uint32_t version = SaveGameHeader::Word(kVersionWord);
  if (version > kVersion) {
    SaveGameBlocks::Fail("the game-mouse version is newer than this program's");
    return false;
  }
  Record& r = P().record;
  uint32_t unused = 0;
  uint8_t third = 0;
  int32_t mode = 0;
  if (!in.ReadU8(r.disabled) || !in.ReadI32(r.spell) || !in.ReadU32(unused) || !in.ReadU8(r.controlRequest) ||
      !in.ReadU8(r.altRequest))
    return false;
  // The oldest records hold a vector here, which nothing uses any longer.
  if (version < 2 && !in.Skip(16)) return false;
  if (version < kVersion && !ReadModeBytes(in, 4, 0, mode)) return false;
  if (!in.ReadU8(third)) return false;
  if (version < kVersion && !ReadModeBytes(in, 7, 4, mode)) return false;
  if (!in.ReadI32(r.gear)) return false;
  if (version < kVersion && !ReadModeBytes(in, 1, 11, mode)) return false;
  if (!in.ReadU32(unused) || !in.ReadU8(r.placing) || !in.ReadI32(r.buildingType) || !in.ReadF32(r.angles[0]) ||
      !in.ReadF32(r.angles[1]) || !in.ReadI32(r.decal))
    return false;
  if (version >= kVersion && !in.ReadI32(mode)) return false;
  r.mode = mode;
  P().present = in.Ok();
  return P().present;
}

bool GameMouse::Restore() {
  const Parsed& p = P();
  if (!p.present) return false;
  const Record& r = p.record;
  Pending next;
  next.waiting = true;
  next.disabled = r.disabled != 0;
  next.controlRequest = r.controlRequest ? 1 : 0;
  next.altRequest = r.altRequest ? 1 : 0;
  // A mode the mouse cannot enter again loads as none.
  int32_t mode = r.mode >= 0 && r.mode < kModeCount && r.mode != kUnusedMode ? r.mode : 0;
  if (mode == kAbilityMode) {
    next.checker = BattleGearManager::FindUsedSlot(r.gear);
    if (!next.checker) mode = 0;
  } else if (mode == kSpellMode) {
    if (ValidSpell(r.spell)) next.spell = r.spell;
    else mode = 0;
  }
  next.mode = mode;
  if (r.placing && PlaceableType(r.buildingType)) {
    next.buildingType = r.buildingType;
    next.angles[0] = FiniteOrZero(r.angles[0]);
    next.angles[1] = FiniteOrZero(r.angles[1]);
  }
  // The decal the saved mouse held is given back; the mouse makes its own.
  if (r.decal != -1 && releaseSavedDecal) releaseSavedDecal(r.decal);
  g_pending = next;
  return true;
}

void GameMouse::DiscardParsed() { P() = Parsed{}; }

void GameMouse::DropRestored() { g_pending = Pending{}; }

bool GameMouse::ResumeRestored() {
  const Pending p = g_pending;
  g_pending = Pending{};
  if (!p.waiting) return false;
  // No button is down and no drag runs in the loaded battle.
  ResetState();
  if (p.mode == kAbilityMode) BeginAbilityTargeting(p.checker);
  else if (p.mode == kSpellMode) BeginSpellTargeting(p.spell);
  else if (p.mode != 0) SetMode(p.mode);
  if (p.buildingType != -1) {
    BeginBuildingPlacement(p.buildingType);
    SetPlacementAngles(p.angles[0], p.angles[1]);
  }
  if (p.disabled) Disable();
  // Last: leaving a mode clears the latches.
  KeyBindings& keys = KeyBindings::Active();
  keys.controlRequest = p.controlRequest;
  keys.altRequest = p.altRequest;
  return true;
}
