/*
 * Holds the one shared table of tick callbacks, which Reset returns to its defaults.
 */
#include "units/UnitTickServices.h"

namespace {
UnitTickServices g_tickServices;
}

UnitTickServices& UnitTickServices::Get() { return g_tickServices; }
void UnitTickServices::Reset() { g_tickServices = UnitTickServices{}; }
