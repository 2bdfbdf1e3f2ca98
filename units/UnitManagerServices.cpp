/*
 * Keeps one shared service table; Reset returns it to the defaults.
 */
#include "units/UnitManagerServices.h"

namespace {
UnitManagerServices g_managerServices;
}

UnitManagerServices& UnitManagerServices::Get() { return g_managerServices; }
void UnitManagerServices::Reset() { g_managerServices = UnitManagerServices{}; }
