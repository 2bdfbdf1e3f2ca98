#pragma once
// The functions of the host table, one per entry of the method lists, each
// defined in its family's source (ScriptExports.cpp fills the table).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/Z_Vector.h"
#include "script/ScriptHostMethods.h"

class BattleScriptInterface;
class ScriptArgs;
class Unit;

namespace script_exports {
// A waypoint of the calling script; past the list's end the origin, reported.
Z_Vector UnitWaypoint(ScriptArgs& args, BattleScriptInterface& iface, uint32_t index);
// The walkable surface of a building or object straight below a point,
// probed from height 100 down; false on a miss.
bool SurfaceBelow(const Z_Vector& at, Z_Vector& hit);
// Lifted off the ground for a jump elsewhere: no path, no footprint left in
// the dynamic obstacle map.
void LiftUnit(Unit& unit);
// Destroys the unit at once, a living one giving its population back first
// (no death is played).
void RemoveUnitNow(Unit* unit);

// One cheer of a victory celebration: a speech event of a unit type, at a
// point or (a crowd's) without one.
struct CelebrationSpeech {
  int32_t event, unitType;
  bool positioned;
  Z_Vector at;
};
// The cheers of the celebrating units: sorted in the unit list's order and
// walked in runs of one type, a run of four or more cheers once as a crowd,
// a shorter one once per unit at its first unit's position.
std::vector<CelebrationSpeech> CelebrationSpeeches(const std::vector<Unit*>& units);
// The battle's unload: every spotlight a script lit goes back to the pool.
void ReleaseSpotlights();
size_t SpotlightCount();

#define VORNS_SCRIPT_DECLARE_EXPORT(ret, name, params, args) ret name(VORNS_SCRIPT_HANDLE_PARAMS params);
VORNS_SCRIPT_HOST_METHODS(VORNS_SCRIPT_DECLARE_EXPORT)
#undef VORNS_SCRIPT_DECLARE_EXPORT
}  // namespace script_exports
