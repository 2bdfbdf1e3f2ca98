// The main menu's level script: the menus run over this level as over a
// battle, and its script only says it is there.
#include "script/ScriptApi.h"

#define MISSION_ENTRY extern "C" __attribute__((visibility("default")))

MISSION_ENTRY void Setup(BattleScriptInterface* s) { s->Print("MenuScene: setup"); }
