/*
 * Holds a table of key bindings indexed by action id, fills it with defaults, stores and loads it,
 * and looks for clashes between two actions. Set is the bounds-checked way in for the defaults,
 * while Read and CopyFrom write the entries directly. Loading goes through SetDefaults first, so a
 * short stored table leaves the remaining actions at their defaults. Clash checks combine the
 * bindings here with the key-action records of the database.
 */
#include "control/KeyBindings.h"

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

namespace {

struct SystemKey {
  uint32_t action;
  uint32_t key;
};
// Pause, Escape, Enter, Print Screen, NumPad 1, 7, 4, 6 and the four arrows.
constexpr SystemKey kSystemKeys[12] = {{0, 197},  {1, 1},    {6, 28},    {25, 183},  {53, 79},   {54, 71},
                                       {75, 75}, {76, 77}, {152, 200}, {153, 208}, {154, 203}, {155, 205}};

// A row the table does not have counts as 0, which as a key is a code and not kUnbound.
uint32_t ValueAt(const ValueRecord* record) { return record ? record->value1.bits : 0; }

}  // namespace

KeyBindings& KeyBindings::Active() {
  static KeyBindings active;
  return active;
}

bool KeyBindings::Set(uint32_t action, uint32_t key, uint32_t modifierMask, uint32_t fireOnPress) {
  if (action >= kActionCount) return false;
  entries_[action] = Entry{key, modifierMask, fireOnPress};
  return true;
}

void KeyBindings::CopyFrom(const KeyBindings& other) {
  for (uint32_t i = 0; i < kActionCount; ++i) entries_[i] = other.entries_[i];
}

bool KeyBindings::operator==(const KeyBindings& other) const {
  for (uint32_t i = 0; i < kActionCount; ++i)
    if (!(entries_[i] == other.entries_[i])) return false;
  return true;
}

// The database comes second, so its default replaces a system key set for the same action. Neither
// step clears the table: an action that neither one names keeps the binding it had.
void KeyBindings::SetDefaults() {
  SetSystemDefaults();
  SetDatabaseDefaults();
}

void KeyBindings::SetSystemDefaults() {
  for (const SystemKey& k : kSystemKeys) Set(k.action, k.key, 0, 1);
}

void KeyBindings::SetDatabaseDefaults() {
  for (uint32_t action = 0; action < kActionCount; ++action) {
    const KeyActionRecord* record = GetKeyActionRecord(int32_t(action));
    if (!record || !record->present) continue;
    const uint32_t key = record->defaultKeyIndex == -1 ? 0 : ValueAt(GetKeyCodeRecord(record->defaultKeyIndex));
    const uint32_t mods =
        record->defaultModifierIndex == -1 ? 0 : ValueAt(GetKeyModifierRecord(record->defaultModifierIndex));
    Set(action, key, mods, 1);
  }
}

void KeyBindings::Write(Z_ByteWriter& out) const {
  out.WriteU32(kActionCount);
  for (const Entry& e : entries_) {
    out.WriteU32(e.key);
    out.WriteU32(e.modifierMask);
    out.WriteU32(e.fireOnPress);
  }
}

bool KeyBindings::Read(Z_ByteReader& in) {
  SetDefaults();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  // Checked before the loop, so a damaged count fails before any stored entry is taken; 242
  // entries need 242 * 12 = 2904 bytes.
  if (!in.CanRead(count, kEntryBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Entry e;
    if (!in.ReadU32(e.key) || !in.ReadU32(e.modifierMask) || !in.ReadU32(e.fireOnPress)) return false;
    if (e.key > 255) e.key = kUnbound;
    // Surplus entries are still read, which leaves the reader just past the table for whatever
    // follows.
    if (i < kActionCount) entries_[i] = e;
  }
  return true;
}

bool KeyBindings::MayShareKey(const KeyActionRecord& a, const KeyActionRecord& b) {
  if (a.contextCode.Compare(b.contextCode, true) == 0) return false;
  if (a.contextCode.IsEmpty()) return false;  // no code to look for
  // With a's code "AB" and b's share codes "CA" the result is true, as the 'A' is found; the 'B'
  // plays no part.
  return b.shareCodes.FindChar(a.contextCode.GetWide()[0]) >= 0;
}

int32_t KeyBindings::FindConflict(uint32_t action) const {
  if (action >= kActionCount) return -1;
  // Lets the comparisons below run on a blank record when the action has none of its own.
  static const KeyActionRecord kAbsent{};
  const KeyActionRecord* own = GetKeyActionRecord(int32_t(action));
  const KeyActionRecord& x = own ? *own : kAbsent;
  const Entry& mine = entries_[action];
  for (uint32_t i = 0; i < kActionCount; ++i) {
    if (i == action) continue;
    const KeyActionRecord* other = GetKeyActionRecord(int32_t(i));
    if (!other || !other->present) continue;
    const Entry& e = entries_[i];
    if (e.key != mine.key || e.modifierMask != mine.modifierMask) continue;
    if (other->qualifierTextId != x.qualifierTextId) continue;
    if (!MayShareKey(x, *other)) return int32_t(i);
  }
  return -1;
}
