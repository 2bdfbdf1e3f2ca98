/*
 * Keeps the single set of object-use callbacks; Reset makes them null.
 */
#include "units/ObjectUseServices.h"

namespace {
ObjectUseServices g_objectUseServices;
}

ObjectUseServices& ObjectUseServices::Get() { return g_objectUseServices; }
void ObjectUseServices::Reset() { g_objectUseServices = ObjectUseServices{}; }
