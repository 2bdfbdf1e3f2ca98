/*
 * Holds the one shared hook table; Reset sets its hooks back to null.
 */
#include "units/UnitBattleGearSlots.h"

namespace {
UnitBattleGearSlots g_slots;
}

UnitBattleGearSlots& UnitBattleGearSlots::Get() { return g_slots; }
void UnitBattleGearSlots::Reset() { g_slots = UnitBattleGearSlots{}; }
