/*
 * Holds a row of command slots for each building type and tells which command sits in a slot and
 * whether a technique is on offer. Build refills the rows from the database records in passes, and
 * their order settles who gets a contested slot; other calls then add or take away single
 * commands. Empty and removed slots differ: of the methods that add a command, only SetIfFree
 * takes a removed one. The per-player variant flags live outside the table, so they outlast a
 * rebuild.
 */
#include "buildings/BuildingCommandTable.h"

#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

constexpr int32_t kTechniqueCount = 70;
constexpr int32_t kCatapultTypes[] = {39, 40};
constexpr int32_t kVariantTypes[] = {13, 29, 30, 31, 36};
constexpr int32_t kOrdinaryUnit = 11, kVariantUnit = 72, kVariantSlot = 5;
constexpr int32_t kReplayMode = 2;

bool g_variant[PlayerManager::kPlayerCount] = {};

const BuildingTypeRecord* AvailableType(int32_t t) {
  const BuildingTypeRecord* r = GetBuildingTypeRecord(t);
  return r && r->present && r->availableFlag ? r : nullptr;
}

const TechniqueTypeRecord* Technique(int32_t t) {
  if (t < 0 || t >= kTechniqueCount) return nullptr;
  const TechniqueTypeRecord* r = GetTechniqueTypeRecord(t);
  return r && r->present ? r : nullptr;
}

}  // namespace

BuildingCommandTable::BuildingCommandTable() { Clear(); }

BuildingCommandTable& BuildingCommandTable::Global() {
  static BuildingCommandTable table;
  return table;
}

void BuildingCommandTable::Clear() {
  for (auto& row : slots_)
    for (Command& c : row) c = Command{};
}

// Null outside the table, which turns a write with a bad type or slot from the database into a
// no-op in the methods built on it.
BuildingCommandTable::Command* BuildingCommandTable::Slot(int32_t type, int32_t slot) {
  if (type < 0 || type >= kTypeCount || slot < 0 || slot >= kSlotCount) return nullptr;
  return &slots_[type][slot];
}

BuildingCommandTable::Command BuildingCommandTable::GetCommand(int32_t type, int32_t slot) const {
  if (type < 0 || type >= kTypeCount || slot < 0 || slot >= kSlotCount) return Command{};
  const Command& c = slots_[type][slot];
  return c.kind == kEmpty ? Command{} : c;
}

void BuildingCommandTable::PutIfEmpty(int32_t type, int32_t slot, int32_t kind, int32_t id) {
  if (Command* c = Slot(type, slot); c && c->kind == kEmpty) *c = Command{kind, id};
}

void BuildingCommandTable::SetIfFree(int32_t type, int32_t slot, int32_t kind, int32_t id) {
  if (Command* c = Slot(type, slot); c && (c->kind == kEmpty || c->kind == kRemoved)) *c = Command{kind, id};
}

// With no empty slot left the command is dropped silently.
void BuildingCommandTable::AddToFirstFree(int32_t type, int32_t kind, int32_t id) {
  for (int32_t s = 0; s < kSlotCount; ++s)
    if (Command* c = Slot(type, s); c && c->kind == kEmpty) {
      *c = Command{kind, id};
      return;
    }
}

void BuildingCommandTable::AddToLastFree(int32_t type, int32_t kind, int32_t id) {
  for (int32_t s = kSlotCount - 1; s >= 0; --s)
    if (Command* c = Slot(type, s); c && c->kind == kEmpty) {
      *c = Command{kind, id};
      return;
    }
}

// Leaves a removed mark instead of an empty slot, so later additions to the first or last free
// slot pass over it; ClearCommand opens the slot to them again. Only the first match goes.
void BuildingCommandTable::RemoveCommand(int32_t type, int32_t kind, int32_t id) {
  for (int32_t s = 0; s < kSlotCount; ++s)
    if (Command* c = Slot(type, s); c && c->kind == kind && c->id == id) {
      *c = Command{kRemoved, -1};
      return;
    }
}

void BuildingCommandTable::ClearCommand(int32_t type, int32_t kind, int32_t id) {
  for (int32_t s = 0; s < kSlotCount; ++s)
    if (Command* c = Slot(type, s); c && c->kind == kind && c->id == id) {
      *c = Command{};
      return;
    }
}

// Also true when the row shows a later level: if technique 5 leads to 6 and the row holds 6,
// asking for 5 succeeds on the second step.
bool BuildingCommandTable::OffersTechnique(int32_t type, int32_t kind, int32_t technique) const {
  if (type < 0 || type >= kTypeCount) return false;
  int32_t t = technique;
  // A broken chain of next levels (out of range or a loop) ends the walk.
  for (int32_t step = 0; step <= kTechniqueCount && t >= 0 && t < kTechniqueCount; ++step) {
    for (const Command& c : slots_[type])
      if (c.kind == kind && c.id == t) return true;
    const TechniqueTypeRecord* r = Technique(t);
    if (!r) return false;
    t = r->nextLevel;
  }
  return false;
}

bool BuildingCommandTable::OffersTechniqueAtItsBuilding(int32_t technique) const {
  const TechniqueTypeRecord* r = Technique(technique);
  return r && OffersTechnique(r->researchBuilding, kResearch, technique);
}

void BuildingCommandTable::Build() {
  Clear();
  for (int32_t t = 0; t < kTypeCount; ++t) {
    const BuildingTypeRecord* r = AvailableType(t);
    if (!r) continue;
    // Slots 8 to 11 are written directly, so this must come before the passes that search for an
    // empty slot.
    if (r->garrisonFlag) slots_[t][9] = Command{kGarrison, 0};
    if (r->trainsUnits || r->rallyPointFlag) slots_[t][10] = Command{kRally, 0};
    slots_[t][11] = Command{kCommon, 0};
  }
  for (int32_t t = 0; t < kTypeCount; ++t)
    if (const BuildingTypeRecord* r = AvailableType(t); r && (r->weapon0 != -1 || r->weapon1 != -1 || r->weapon2 != -1))
      slots_[t][8] = Command{kAttack, -1};
  for (int32_t t = 0; t < kTypeCount; ++t) {
    const BuildingTypeRecord* r = AvailableType(t);
    if (!r || !r->trainsUnits) continue;
    for (int32_t unit : {r->trainable0, r->trainable1, r->trainable2, r->trainable3, r->trainable4, r->trainable5})
      if (unit != -1) AddToFirstFree(t, kTrain, unit);
  }
  for (int32_t i = 0; i < kTechniqueCount; ++i) {
    const TechniqueTypeRecord* r = Technique(i);
    if (!r || !r->commandPanelFlag || r->researchBuilding == -1 || r->ownId == -1) continue;
    // Units already have their slots, so a technique whose slot is taken is left out; between two
    // techniques wanting the same slot, the lower index wins.
    PutIfEmpty(r->researchBuilding, r->commandSlot, kResearch, i);
  }
  for (int32_t t = 0; t < kTypeCount; ++t)
    if (const BuildingTypeRecord* r = AvailableType(t); r && r->upgradeFlag && r->upgradesTo != -1)
      AddToLastFree(t, kUpgradeTo, r->upgradesTo);
  // Runs after the other passes because it overwrites slot 0 and empties 10 and 11, whatever they
  // put there.
  for (int32_t t : kCatapultTypes) {
    slots_[t][0] = Command{kCatapultFire, -1};
    slots_[t][10] = slots_[t][11] = Command{};
  }
  if (PlayerManager::networkMode != 0 || PlayerManager::gameMode == kReplayMode) {
    const int32_t local = PlayerManager::GetLocalPlayerIndex();
    // Setting the flag to its own value looks idle, but it applies the variant again after Clear
    // wiped it.
    SetUnitVariantFlag(local, GetUnitVariantFlag(local));
  }
}

// Safe to repeat: a 72 already in slot 5 is marked removed, then SetIfFree puts it back. If
// another command holds slot 5, it stays and 72 is not offered.
void BuildingCommandTable::ApplyUnitVariant() {
  for (int32_t t : kVariantTypes) {
    RemoveCommand(t, kTrain, kOrdinaryUnit);
    RemoveCommand(t, kTrain, kVariantUnit);
    SetIfFree(t, kVariantSlot, kTrain, kVariantUnit);
  }
}

// Switching the flag off changes no slots; the ordinary unit returns with the next Build.
void BuildingCommandTable::SetUnitVariantFlag(int32_t player, bool on) {
  if (player < 0 || player >= PlayerManager::kPlayerCount) return;
  g_variant[player] = on;
  if (on && player == PlayerManager::GetLocalPlayerIndex()) Global().ApplyUnitVariant();
}

bool BuildingCommandTable::GetUnitVariantFlag(int32_t player) {
  return player >= 0 && player < PlayerManager::kPlayerCount && g_variant[player];
}
