/*
 * Keeps one shared table of hooks; Reset sets every hook back to null.
 */
#include "units/UnitDamageServices.h"

namespace {
UnitDamageServices g_damageServices;
}

UnitDamageServices& UnitDamageServices::Get() { return g_damageServices; }
void UnitDamageServices::Reset() { g_damageServices = UnitDamageServices{}; }
