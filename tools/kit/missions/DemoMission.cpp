// The demo mission's script: Setup starts a 2 s game timer; each delivery
// prints itself and starts the next; Save and Load keep the delivery count.
#include "script/ScriptApi.h"

#include <cstdio>

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

namespace {

uint32_t g_deliveries = 0;
constexpr uint32_t kTimer = 1;

void Print(const BattleScriptInterface* s, const char* format, uint32_t a, uint32_t b) {
  char text[128];
  std::snprintf(text, sizeof text, format, a, b);
  s->Print(text);
}

}  // namespace

MISSION_ENTRY void Setup(BattleScriptInterface* s) {
  g_deliveries = 0;
  s->RegisterCountdownGameTimer(kTimer, 2.0f);
  Print(s, "DemoMission: Setup at %u ms (%u deliveries)", s->GetGameTime(), g_deliveries);
}

MISSION_ENTRY void Event(BattleScriptInterface* s, uint32_t type, uint32_t a, uint32_t b) {
  if (type != 0 || a != kTimer) return;
  ++g_deliveries;
  Print(s, "DemoMission: delivery %u, timer due at %u ms", g_deliveries, b);
  s->RegisterCountdownGameTimer(kTimer, 2.0f);
}

MISSION_ENTRY void Abort(BattleScriptInterface* s) {
  Print(s, "DemoMission: Abort after %u deliveries", g_deliveries, 0);
}

MISSION_ENTRY bool Save(const BattleScriptInterface*, ScriptStream stream) {
  return stream.StreamWriteU32(g_deliveries);
}

MISSION_ENTRY bool Load(BattleScriptInterface*, ScriptStream stream) {
  uint32_t count = 0;
  if (!stream.StreamReadU32(&count)) return false;
  g_deliveries = count;
  return true;
}
