// A mission that hands the game to the next level: 1 s of game time after
// its Setup it asks for the demo mission's level with the demo mission's script.
#include "script/ScriptApi.h"

extern "C" __attribute__((visibility("default"))) void Setup(BattleScriptInterface* s) {
  s->Print("Reloader: Setup");
  s->RegisterCountdownGameTimer(1, 1.0f);
}

extern "C" __attribute__((visibility("default"))) void Event(BattleScriptInterface* s, uint32_t, uint32_t, uint32_t) {
  s->Print("Reloader: loading the demo mission");
  s->LoadMap(u"DemoMission.ksv", 15, u"DemoMission", 11);
}
