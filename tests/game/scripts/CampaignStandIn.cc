// A campaign mission's script as the campaign tests need it: it only says
// that it runs. The battle's end comes from the test.
#include "script/ScriptApi.h"

extern "C" __attribute__((visibility("default"))) void Setup(BattleScriptInterface* s) {
  s->Print("CampaignStandIn: Setup");
}

extern "C" __attribute__((visibility("default"))) void Event(BattleScriptInterface*, uint32_t, uint32_t, uint32_t) {}
