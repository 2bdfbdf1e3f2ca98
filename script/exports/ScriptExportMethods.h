#pragma once
// The functions of the host table, one per entry of the method lists, each
// defined in its family's source (ScriptExports.cpp fills the table).
#include <cstdint>

#include "script/ScriptHostMethods.h"

class Unit;

namespace script_exports {
// Destroys the unit at once, a living one giving its population back first
// (no death is played).
void RemoveUnitNow(Unit* unit);

#define VORNS_SCRIPT_DECLARE_EXPORT(ret, name, params, args) ret name(VORNS_SCRIPT_HANDLE_PARAMS params);
VORNS_SCRIPT_HOST_METHODS(VORNS_SCRIPT_DECLARE_EXPORT)
#undef VORNS_SCRIPT_DECLARE_EXPORT
}  // namespace script_exports
