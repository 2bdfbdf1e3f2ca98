#include "units/ObjectUseServices.h"

namespace {
ObjectUseServices g_services;
}

ObjectUseServices& ObjectUseServices::Get() { return g_services; }
void ObjectUseServices::Reset() { g_services = ObjectUseServices{}; }
