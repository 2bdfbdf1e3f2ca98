// Only Setup and Event: Setup registers a 1 s game timer, Event stores the
// timer's id and fire time in the status word and asks for the next script
// named by the id (id 2: "Counter"), or registers again.
#include "script/ScriptApi.h"

extern "C" __attribute__((visibility("default"))) void Setup(BattleScriptInterface* s) {
  s->RegisterCountdownGameTimer(1, 1.0f);
}

extern "C" __attribute__((visibility("default"))) void Event(BattleScriptInterface* s, uint32_t type, uint32_t a,
                                                             uint32_t b) {
  s->SetScriptStatus(static_cast<int32_t>(type * 100000 + a * 10000 + b / 1000));
  if (a == 1) {
    s->RegisterCountdownGameTimer(2, 1.0f);
    // A second registration in the same handler: the walk must not reach a
    // deleted interface after the load below replaced this script.
    s->RegisterCountdownGameTimer(3, 1.0f);
  } else if (a == 2) {
    static const char16_t kName[] = u"Counter";
    s->LoadScript(kName, 7);
    s->WaitGameTime(5.0f);
  }
}
