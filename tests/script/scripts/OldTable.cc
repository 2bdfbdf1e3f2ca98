// Built against an older host table: its BindHost refuses the game's.
#include "script/ScriptApi.h"

extern "C" __attribute__((visibility("default"))) void Setup(BattleScriptInterface* s) { s->SetScriptStatus(1); }
