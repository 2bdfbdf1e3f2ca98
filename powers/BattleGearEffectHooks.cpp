/*
 * Keeps one shared copy of the installed hooks; uninstalling puts back a table of null pointers.
 */
#include "powers/BattleGearEffectHooks.h"

namespace {
BattleGearEffectHooks g_hooks;
}

void BattleGearEffectHooks::Install(const BattleGearEffectHooks& hooks) { g_hooks = hooks; }
void BattleGearEffectHooks::Uninstall() { g_hooks = BattleGearEffectHooks{}; }
const BattleGearEffectHooks& BattleGearEffectHooks::Current() { return g_hooks; }
