// Counts its Setup calls in a static: a fresh load starts again from zero.
#include "script/ScriptApi.h"

namespace {
int32_t g_setups = 0;
}

extern "C" __attribute__((visibility("default"))) void Setup(BattleScriptInterface* s) {
  ++g_setups;
  s->SetScriptStatus(g_setups);
}
