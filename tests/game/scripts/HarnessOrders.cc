// The lockstep harness's order scene: at 1 s a soldier of player 0 walks to
// a point, faces an enemy soldier and attacks it (waiting for each); a
// generator of player 0 at the map's origin raids player 1; four soldiers
// move as the script's group (waited for), and the generator is taken back.
// Each step prints with its game time, so the two machines' prints compare.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

constexpr uint32_t kNone = 0xFFFFFFFFu;

void Print(const BattleScriptInterface* s, const char* what, uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %u at %u", what, value, s->GetGameTime());
  s->Print(text);
}

void OrderScene(BattleScriptInterface* s) {
  uint32_t walker = kNone, foe = kNone;
  s->UnitCreateAtLocation(0, 0, &walker, 16.0f, 28.0f, true, false);
  s->UnitCreateAtLocation(3, 1, &foe, 34.0f, 20.0f, true, false);
  if (walker == kNone || foe == kNone) return s->Print("order scene: no units");
  s->UnitMovePosition(walker, 20.0f, 28.0f, true, true, false, true);
  Print(s, "order scene: arrived", walker);
  s->UnitFaceUnit(walker, foe, true);
  Print(s, "order scene: faced", foe);
  s->UnitSetHealth(foe, 5);
  s->UnitAttackUnit(walker, foe, true);
  Print(s, "order scene: attack over, foe alive", s->UnitIsUnitAlive(foe) ? 1u : 0u);
  // The map has no named waypoints: an unknown name is the origin.
  const uint32_t origin = s->GetMapWaypointID(u"Origin", 6);
  const int32_t raid = s->UnitGeneratorCreate(origin, 0, 0, 0, 1.0f, 2, 2);
  s->UnitGeneratorSetModeAttackPlayer(raid, 1, true, false);
  s->UnitGeneratorStart(raid);
  Print(s, "order scene: generator", uint32_t(raid));
  s->UnitGroupClear();
  for (int i = 0; i < 4; ++i) {
    uint32_t id = kNone;
    s->UnitCreateAtLocation(0, 0, &id, 14.0f + 2.0f * float(i), 36.0f, true, false);
    s->UnitGroupAddUnit(id);
  }
  s->UnitGroupMovePosition(22.0f, 40.0f, false, true, false, true);
  Print(s, "order scene: group arrived", 4);
  s->UnitGeneratorStop(raid);
  s->UnitGeneratorDelete(raid);
  Print(s, "order scene done", 0);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  s->RegisterCountdownGameTimer(1, 1.0f);
  Print(s, "setup", 0);
}

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t) {
  if (type == 0 && a == 1) OrderScene(s);
}
