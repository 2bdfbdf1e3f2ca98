/*
 * Turns the damage-modifier records into a flat square table, so that a hit costs one array read
 * instead of a search through the records. Build fills it, Get reads it and Free drops it.
 */
#include "units/DamageModifierTable.h"

#include <memory>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"

namespace {

std::unique_ptr<DamageModifierTable::Entry[]> g_table;

bool InRange(int32_t type) { return type >= 0 && type < DamageModifierTable::kTypes; }

}  // namespace

bool DamageModifierTable::Build() {
  // Every entry starts at the defaults, so a rebuild keeps nothing from the table before it.
  g_table = std::make_unique<Entry[]>(size_t(kTypes) * kTypes);
  for (int32_t i = 0; i < kRecords; ++i) {
    const FourValueRecord* r = GetDamageModifierRecord(i);
    if (!r || !r->present) continue;
    const int32_t attacker = r->value1.Int(), target = r->value2.Int();
    // The types come from the database: a pair outside the table is skipped
    // rather than written past it.
    if (!InRange(attacker) || !InRange(target)) continue;
    // One row per attacker type: attacker 2 against target 3 is entry 2 x 85 + 3 = 173.
    Entry& e = g_table[size_t(attacker) * kTypes + size_t(target)];
    e.multiplier = r->value3.Float();
    e.immune = r->value4.Float() != 0.0f ? 1 : 0;
  }
  return true;
}

void DamageModifierTable::Free() { g_table.reset(); }

bool DamageModifierTable::IsBuilt() { return g_table != nullptr; }

// Returns a copy, so a result outlives Free.
DamageModifierTable::Entry DamageModifierTable::Get(int32_t attackerType, int32_t targetType) {
  if (!g_table || !InRange(attackerType) || !InRange(targetType)) return Entry{};
  return g_table[size_t(attackerType) * kTypes + size_t(targetType)];
}

bool BuildDamageModifierTable() { return DamageModifierTable::Build(); }
void FreeDamageModifierTable() { DamageModifierTable::Free(); }
