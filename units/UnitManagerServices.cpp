#include "units/UnitManagerServices.h"

namespace {
UnitManagerServices g_services;
}

UnitManagerServices& UnitManagerServices::Get() { return g_services; }
void UnitManagerServices::Reset() { g_services = UnitManagerServices{}; }
