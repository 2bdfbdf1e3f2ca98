#include "units/UnitMovementServices.h"

namespace {
UnitMovementServices g_services;
}

UnitMovementServices& UnitMovementServices::Get() { return g_services; }
void UnitMovementServices::Reset() { g_services = UnitMovementServices{}; }
