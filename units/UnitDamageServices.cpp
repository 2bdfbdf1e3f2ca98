#include "units/UnitDamageServices.h"

namespace {
UnitDamageServices g_services;
}

UnitDamageServices& UnitDamageServices::Get() { return g_services; }
void UnitDamageServices::Reset() { g_services = UnitDamageServices{}; }
