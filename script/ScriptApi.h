#pragma once
// The one header a mission script includes. A script is a shared library that
// links nothing of the game: the game hands it the host table through its
// "BindHost" entry (defined here), and the BattleScriptInterface below wraps
// every entry of that table. The callbacks a script may define, each with C
// linkage and any of them left out:
//   void Setup(BattleScriptInterface*);
//   void Event(BattleScriptInterface*, uint32_t type, uint32_t a, uint32_t b);
//   void Skip(BattleScriptInterface*);
//   void Abort(BattleScriptInterface*);
//   bool Save(const BattleScriptInterface*, ScriptStream stream);
//   bool Load(BattleScriptInterface*, ScriptStream stream);
// Calls to the interface are valid only inside those callbacks, on the thread
// that made them; a wait (WaitGameTime) returns when the game resumes the
// script, so nothing held across it may point into the game.
#include <cstdint>

#include "script/ScriptHostTable.h"

inline const ScriptHostTable* g_scriptHost = nullptr;

// A save stream handed to Save and Load.
struct ScriptStream {
  uint32_t handle;
#define VORNS_SCRIPT_STREAM_WRAP(ret, name, params, args) \
  ret name(VORNS_SCRIPT_UNPAREN params) const {           \
    return g_scriptHost->name(handle VORNS_SCRIPT_COMMA_ARGS args); \
  }
  VORNS_SCRIPT_STREAM_METHODS(VORNS_SCRIPT_STREAM_WRAP)
#undef VORNS_SCRIPT_STREAM_WRAP
};

class BattleScriptInterface {
 public:
  static constexpr uint32_t MAX_CINEMATIC_PLAYERS = 9;
  static constexpr uint32_t BATTLESCRIPTINTERFACE_MAX_SCRIPTGLOBAL_COUNT = 256;

#define VORNS_SCRIPT_METHOD_WRAP(ret, name, params, args) \
  ret name(VORNS_SCRIPT_UNPAREN params) const {           \
    return g_scriptHost->name(ref_.handle VORNS_SCRIPT_COMMA_ARGS args); \
  }
  VORNS_SCRIPT_HOST_METHODS(VORNS_SCRIPT_METHOD_WRAP)
#undef VORNS_SCRIPT_METHOD_WRAP
#define VORNS_SCRIPT_REGISTER_WRAP(name, type, params, args, words) \
  void Register##name(VORNS_SCRIPT_UNPAREN params) const {          \
    g_scriptHost->Register##name(ref_.handle VORNS_SCRIPT_COMMA_ARGS args); \
  }
  VORNS_SCRIPT_REGISTER_EXPORTS(VORNS_SCRIPT_REGISTER_WRAP)
#undef VORNS_SCRIPT_REGISTER_WRAP

  // GetMapWaypointID with its index written out.
  void GetMapWaypointID(const char16_t* name, uint32_t length, uint32_t& index) const {
    index = GetMapWaypointID(name, length);
  }

  // The war post placed at a waypoint, under the name of the one at a point.
  void UnitPlaceWarpost(uint32_t unit, uint32_t waypoint, float degrees, bool run, bool queue, bool plainMove) const {
    UnitPlaceWarpostAtWaypoint(unit, waypoint, degrees, run, queue, plainMove);
  }

  // The unit's whole position {x, y, z, w}, under the name of its x and y.
  void UnitGetPosition(uint32_t unit, float* x, float* y, float* z, float* w) const {
    UnitGetPositionVector(unit, x, y, z, w);
  }

  // Gear aimed at a waypoint, under the names of the forms that take a point.
  bool UnitBattleGearIsLocationValidTarget(uint32_t unit, int32_t gear, uint32_t waypoint, bool withRange) const {
    return UnitBattleGearIsWaypointValidTarget(unit, gear, waypoint, withRange);
  }
  void UnitBattleGearActivateTargetLocation(uint32_t unit, int32_t gear, uint32_t waypoint, bool run, bool queue,
                                            bool plainMove) const {
    UnitBattleGearActivateTargetWaypoint(unit, gear, waypoint, run, queue, plainMove);
  }

  // The script-group queries with their results written out.
  bool ScriptGroupCreateGroup(uint32_t& group) const { return ScriptGroupCreateGroup(&group); }
  bool ScriptGroupFindGroup(uint32_t group, uint32_t& position) const { return ScriptGroupFindGroup(group, &position); }
  bool ScriptGroupFindUnit(uint32_t unit, uint32_t& position, uint32_t& slot) const {
    return ScriptGroupFindUnit(unit, &position, &slot);
  }
  bool ScriptGroupFindUnitGroup(uint32_t unit, uint32_t& group) const { return ScriptGroupFindUnitGroup(unit, &group); }

  // The effect, band and sky forms under their shared names: with an angle,
  // at a waypoint or at a point, and with two textures.
  void EffectPlayPosition(int32_t type, float x, float y, float z, float angle, uint32_t* id) const {
    EffectPlayPositionAngle(type, x, y, z, angle, id);
  }
  void EffectPlayWayPoint(int32_t type, uint32_t waypoint, float angle, uint32_t* id) const {
    EffectPlayWayPointAngle(type, waypoint, angle, id);
  }
  void GrowingMagicRadiusCreateDamageUnits(int32_t player, float x, float y, float z, float radius, float seconds,
                                           float amount, bool fade) const {
    GrowingMagicRadiusCreateDamageUnitsAt(player, x, y, z, radius, seconds, amount, fade);
  }
  void GrowingMagicRadiusCreateDamageUnits(int32_t player, uint32_t waypoint, float radius, float seconds,
                                           float amount, bool fade) const {
    GrowingMagicRadiusCreateDamageUnitsAtWaypoint(player, waypoint, radius, seconds, amount, fade);
  }
  void GrowingMagicRadiusCreateKnockbackUnits(int32_t player, float x, float y, float z, float radius, float seconds,
                                              float angle, float force, bool fade) const {
    GrowingMagicRadiusCreateKnockbackUnitsAt(player, x, y, z, radius, seconds, angle, force, fade);
  }
  void GrowingMagicRadiusCreateKnockbackUnits(int32_t player, uint32_t waypoint, float radius, float seconds,
                                              float angle, float force, bool fade) const {
    GrowingMagicRadiusCreateKnockbackUnitsAtWaypoint(player, waypoint, radius, seconds, angle, force, fade);
  }
  void SetSkyTexture(int32_t sides, int32_t top) const { SetSkyTextures(sides, top); }

  // The path flight with the look-along flag, and with a duration too; the
  // boundary's index written out.
  void CameraFollowPath(const char16_t* name, uint32_t length, bool lookAlong) const {
    CameraFollowPathLooking(name, length, lookAlong);
  }
  void CameraFollowPath(const char16_t* name, uint32_t length, float seconds, bool lookAlong) const {
    CameraFollowPathOver(name, length, seconds, lookAlong);
  }
  void GetCameraBoundaryID(const char16_t* name, uint32_t length, uint32_t& index) const {
    index = GetCameraBoundaryID(name, length);
  }
  // The war-party exports with their results written out.
#define VORNS_SCRIPT_CREATE_PARTY_REF(name) \
  void name(int32_t player, uint32_t& id) const { name(player, &id); }
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateAssaultWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateAssaultFlankWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateChargeWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateRaidingWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateRaidFlankWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateAssaultDoubleFlankWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateRaidFixWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateScoutWarParty)
  VORNS_SCRIPT_CREATE_PARTY_REF(CreateRaidDistractWarParty)
#undef VORNS_SCRIPT_CREATE_PARTY_REF
  void AIWarPartyGetNumUnits(int32_t player, uint32_t party, uint32_t& count) const {
    AIWarPartyGetNumUnits(player, party, &count);
  }

  // Narrow text for DebugPrint (ASCII).
  void Print(const char* text) const {
    char16_t wide[256];
    uint32_t n = 0;
    while (n < 256 && text[n]) {
      wide[n] = static_cast<char16_t>(static_cast<unsigned char>(text[n]));
      ++n;
    }
    DebugPrint(wide, n);
  }

 private:
  BattleScriptInterface() = delete;
  ScriptInterfaceRef ref_;
};

#define VORNS_SCRIPT_ENTRY extern "C" __attribute__((used, visibility("default"))) inline

// The trampolines the game calls the callbacks through (ScriptHostTable.h):
// each turns the game's reference into this side's interface and calls the
// callback with the type the script defined it with.
VORNS_SCRIPT_ENTRY void ScriptCallVia(void* callback, ScriptInterfaceRef* ref) {
  reinterpret_cast<void (*)(BattleScriptInterface*)>(callback)(reinterpret_cast<BattleScriptInterface*>(ref));
}
VORNS_SCRIPT_ENTRY void ScriptEventVia(void* callback, ScriptInterfaceRef* ref, uint32_t type, uint32_t a,
                                       uint32_t b) {
  reinterpret_cast<void (*)(BattleScriptInterface*, uint32_t, uint32_t, uint32_t)>(callback)(
      reinterpret_cast<BattleScriptInterface*>(ref), type, a, b);
}
VORNS_SCRIPT_ENTRY bool ScriptSaveVia(void* callback, ScriptInterfaceRef* ref, uint32_t stream) {
  return reinterpret_cast<bool (*)(const BattleScriptInterface*, ScriptStream)>(callback)(
      reinterpret_cast<const BattleScriptInterface*>(ref), ScriptStream{stream});
}
VORNS_SCRIPT_ENTRY bool ScriptLoadVia(void* callback, ScriptInterfaceRef* ref, uint32_t stream) {
  return reinterpret_cast<bool (*)(BattleScriptInterface*, ScriptStream)>(callback)(
      reinterpret_cast<BattleScriptInterface*>(ref), ScriptStream{stream});
}

VORNS_SCRIPT_ENTRY bool BindHost(const ScriptHostTable* table, uint32_t version, uint32_t size) {
  if (!table || version != kScriptHostVersion || size < sizeof(ScriptHostTable)) return false;
  g_scriptHost = table;
  return true;
}
