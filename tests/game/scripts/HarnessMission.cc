// The lockstep harness's mission: a delivery every 2 s of game time, and at
// 5 s a cinematic handler that waits 60 s unless the player skips it.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

uint32_t g_deliveries = 0;

void Print(const BattleScriptInterface* s, const char* what, uint32_t value) {
  char text[96];
  std::snprintf(text, sizeof text, "%s %u at %u", what, value, s->GetGameTime());
  s->Print(text);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  s->RegisterCountdownGameTimer(1, 2.0f);
  s->RegisterCountdownGameTimer(2, 5.0f);
  Print(s, "setup", 0);
}

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t, uint32_t a, uint32_t) {
  if (a == 1) {
    Print(s, "delivery", ++g_deliveries);
    s->RegisterCountdownGameTimer(1, 2.0f);
    return;
  }
  Print(s, "cinematic start", a);
  s->WaitGameTime(60.0f);
  Print(s, "cinematic end", a);
}

MISSION_ENTRY void Skip(BattleScriptInterface* s) { Print(s, "skip", 0); }
MISSION_ENTRY void Abort(BattleScriptInterface* s) { Print(s, "abort after deliveries", g_deliveries); }
