/*
 * Holds the one shared table of view callbacks, which Reset returns to its defaults.
 */
#include "units/UnitViewServices.h"

namespace {
UnitViewServices g_viewServices;
}

UnitViewServices& UnitViewServices::Get() { return g_viewServices; }
void UnitViewServices::Reset() { g_viewServices = UnitViewServices{}; }
