/*
 * Keeps one table of hooks, copied in whole; uninstalling restores the defaults, where every hook
 * is null.
 */
#include "powers/GlobalSpellWorld.h"

namespace {
GlobalSpellWorld g_globalSpellWorld;
}

void GlobalSpellWorld::Install(const GlobalSpellWorld& world) { g_globalSpellWorld = world; }
void GlobalSpellWorld::Uninstall() { g_globalSpellWorld = GlobalSpellWorld{}; }
const GlobalSpellWorld& GlobalSpellWorld::Current() { return g_globalSpellWorld; }
