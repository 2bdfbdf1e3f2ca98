#include "units/UnitTickServices.h"

namespace {
UnitTickServices g_services;
}

UnitTickServices& UnitTickServices::Get() { return g_services; }
void UnitTickServices::Reset() { g_services = UnitTickServices{}; }
