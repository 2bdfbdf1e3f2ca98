/*
 * Keeps unit handles in numbered groups inside one fixed array, where the first count_ records are
 * live and those behind them are leftovers that lookups ignore. Callers hold group ids; FindGroup
 * and FindUnit turn an id or a handle into a position by linear search, and other methods then
 * work on that record. Removing a group shifts the ones behind it, so a position must not be kept
 * across a removal, while an id stays valid.
 */
#include "script/ScriptGroupTable.h"

#include <algorithm>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {
void Empty(ScriptGroupTable::Group& group) {
  std::fill(std::begin(group.units), std::end(group.units), ScriptGroupTable::kNoUnit);
  group.count = 0;
}
}  // namespace

ScriptGroupTable& ScriptGroupTable::Instance() {
  static ScriptGroupTable table;
  return table;
}

// The id counter goes back to 0 here, so the next group gets id 1, whereas after Initialize it
// gets 1001.
void ScriptGroupTable::ResetToProgramStart() { *this = ScriptGroupTable(); }

void ScriptGroupTable::Initialize() {
  for (Group& group : groups_) Empty(group);
  count_ = 0;
  idCounter_ = 1000;
}

bool ScriptGroupTable::CreateGroup(uint32_t& id) {
  if (count_ >= kMaxGroups) return false;
  // A freed record still holds whatever group was there last: a new group
  // starts empty so that it never inherits another group's units.
  Group& group = groups_[count_++];
  Empty(group);
  group.id = ++idCounter_;
  id = group.id;
  return true;
}

bool ScriptGroupTable::AddUnit(uint32_t unit, uint32_t id) {
  uint32_t position;
  if (!FindGroup(id, position)) return false;
  Group& group = groups_[position];
  if (group.count >= kMaxUnits) return false;
  group.units[group.count++] = unit;
  return true;
}

bool ScriptGroupTable::FindGroup(uint32_t id, uint32_t& position) const {
  for (uint32_t i = 0; i < count_; ++i)
    if (groups_[i].id == id) {
      position = i;
      return true;
    }
  return false;
}

bool ScriptGroupTable::FindUnit(uint32_t unit, uint32_t& position, uint32_t& slot) const {
  for (uint32_t i = 0; i < count_; ++i)
    for (uint32_t j = 0; j < groups_[i].count; ++j)
      if (groups_[i].units[j] == unit) {
        position = i;
        slot = j;
        return true;
      }
  return false;
}

bool ScriptGroupTable::FindUnitGroup(uint32_t unit, uint32_t& id) const {
  uint32_t position, slot;
  if (!FindUnit(unit, position, slot)) return false;
  id = groups_[position].id;
  return true;
}

uint32_t ScriptGroupTable::TotalUnits(uint32_t id) const {
  uint32_t position;
  return FindGroup(id, position) ? groups_[position].count : 0;
}

void ScriptGroupTable::UnitKilled(uint32_t unit) {
  uint32_t position, slot;
  if (unit == 0 || !FindUnit(unit, position, slot)) return;
  Group& group = groups_[position];
  // The count is at least 1 here, because FindUnit matches only slots below it. Killing 5 in {5,
  // 7, 9} leaves {9, 7}; a handle added twice loses one entry per call.
  const uint32_t last = group.count - 1;
  if (slot != last) group.units[slot] = group.units[last];
  group.count = last;
  if (last == 0) Remove(position);
}

void ScriptGroupTable::Remove(uint32_t position) {
  if (position >= count_) return;
  // Shifting keeps the table order, which decides the group FindUnit reports for a unit held by
  // several.
  for (uint32_t i = position; i + 1 < count_; ++i) groups_[i] = groups_[i + 1];
  --count_;
}

void ScriptGroupTable::RemoveGroup(uint32_t id) {
  uint32_t position;
  if (FindGroup(id, position)) Remove(position);
}

uint32_t ScriptGroupTable::CopyMembers(uint32_t id, uint32_t (&units)[kMaxUnits]) const {
  uint32_t position;
  if (!FindGroup(id, position)) return 0;
  const Group& group = groups_[position];
  // Entries of the caller's array past the returned count are left unwritten.
  std::copy(group.units, group.units + group.count, units);
  return group.count;
}

void ScriptGroupTable::Save(Z_ByteWriter& out) const {
  out.WriteU32(kSaveVersion);
  out.WriteU32(count_);
  out.WriteU32(idCounter_);
  for (uint32_t i = 0; i < count_; ++i) {
    const Group& group = groups_[i];
    out.WriteU32(group.count);
    for (uint32_t j = 0; j < group.count; ++j) out.WriteU32(group.units[j]);
    out.WriteU32(group.id);
  }
}

bool ScriptGroupTable::Load(Z_ByteReader& in) {
  uint32_t version = 0, count = 0, idCounter = 0;
  if (!in.ReadU32(version) || version != kSaveVersion || !in.ReadU32(count) || !in.ReadU32(idCounter)) return false;
  // Every group takes at least its unit count and its id.
  if (!in.CanRead(count, 8)) return false;
  ScriptGroupTable loaded = *this;
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t n = 0;
    // The check covers the n handles plus the id. The sum is 64-bit so that n = 0xFFFFFFFF does
    // not wrap to 0 and pass.
    if (!in.ReadU32(n) || !in.CanRead(uint64_t{n} + 1, 4)) return false;
    Group group;
    // With n = 70, 64 handles are kept and the skip passes 6 * 4 = 24 bytes, so the next read
    // lands on the id.
    const uint32_t kept = std::min(n, kMaxUnits);
    for (uint32_t j = 0; j < kept; ++j) in.ReadU32(group.units[j]);
    std::fill(group.units + kept, std::end(group.units), kNoUnit);
    // A longer group's other handles are read past.
    in.Skip(4ull * (n - kept));
    group.count = kept;
    if (!in.ReadU32(group.id)) return false;
    // Groups past the limit are still parsed, which leaves the reader behind the whole table for
    // whatever follows.
    if (i < kMaxGroups) loaded.groups_[i] = group;
  }
  loaded.count_ = std::min(count, kMaxGroups);
  loaded.idCounter_ = idCounter;
  *this = loaded;
  return true;
}
