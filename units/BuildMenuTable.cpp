/*
 * Both sides' build menus live in one static two-row table that the calls scan or overwrite in
 * place. Only kind -1 marks a slot as free, so a removal leaves a gap, the other entries keep
 * their menu positions, and the next addition fills the first gap.
 */
#include "units/BuildMenuTable.h"

BuildMenuTable::Entry BuildMenuTable::table_[2][BuildMenuTable::kSlots];

namespace {

using BuildMenuTableEntry = BuildMenuTable::Entry;

constexpr BuildMenuTableEntry kEmpty{-1, -1};

// Menu order of the panel when a battle starts.
constexpr BuildMenuTableEntry kDefaults[2][BuildMenuTable::kSlots] = {
    {{1, 39}, {3, 13}, {3, 15}, {3, 18}, {3, 23}, {3, 14}, {3, 16}, {3, 22}, {0, 0}, {3, 21}, {3, 34}, {3, 24},
     {3, 17}, {3, 19}, {3, 20}, kEmpty},
    {{1, 40}, {3, 12}, {3, 3}, {3, 6}, {3, 4}, {3, 5}, {3, 2}, {3, 9}, {0, 0}, {3, 7}, {3, 33}, {3, 10}, {3, 11},
     {3, 8}, kEmpty, kEmpty},
};

}  // namespace

void BuildMenuTable::Clear() {
  for (auto& side : table_)
    for (BuildMenuTableEntry& e : side) e = kEmpty;
}

void BuildMenuTable::SetDefaults() {
  for (int s = 0; s < 2; ++s)
    for (int i = 0; i < kSlots; ++i) table_[s][i] = kDefaults[s][i];
}

// Duplicates are not looked for: a pair added twice takes two slots, and each Remove then clears
// one of them.
void BuildMenuTable::Add(int side, const BuildMenuTableEntry& e) {
  for (BuildMenuTableEntry& slot : table_[side]) {
    if (slot.kind != -1) continue;
    slot = e;
    return;
  }
}

void BuildMenuTable::Remove(int side, const BuildMenuTableEntry& e) {
  for (BuildMenuTableEntry& slot : table_[side]) {
    if (slot != e) continue;
    // With the good defaults, removing {3, 13} frees slot 1, and the next pair added lands there
    // rather than in slot 15.
    slot = kEmpty;
    return;
  }
}

void BuildMenuTable::Get(int side, int32_t slot, BuildMenuTableEntry& out) {
  // Interface code and scripts pass slot numbers of their own: one outside
  // the table reads as an empty slot instead of a neighbouring array.
  out = slot >= 0 && slot < kSlots ? table_[side][slot] : kEmpty;
}

bool BuildMenuTable::Offers(int side, int32_t id) {
  for (const BuildMenuTableEntry& slot : table_[side])
    if (slot.id == id) return true;
  return false;
}

void BuildMenuTable::EnableBuildingTypeGood(int32_t type, bool enable) {
  // Kind and id must both match on removal, so switching off a building type leaves an entry of
  // another kind with the same id alone.
  const BuildMenuTableEntry e{kBuildingKind, type};
  enable ? AddGood(e) : RemoveGood(e);
}

void BuildMenuTable::EnableBuildingTypeEvil(int32_t type, bool enable) {
  const BuildMenuTableEntry e{kBuildingKind, type};
  enable ? AddEvil(e) : RemoveEvil(e);
}
