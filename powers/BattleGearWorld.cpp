/*
 * Keeps one process-wide copy of the hooks; before Install and after Uninstall, all are null.
 */
#include "powers/BattleGearWorld.h"

namespace {
BattleGearWorld g_world;
}

void BattleGearWorld::Install(const BattleGearWorld& world) { g_world = world; }
void BattleGearWorld::Uninstall() { g_world = BattleGearWorld{}; }
const BattleGearWorld& BattleGearWorld::Current() { return g_world; }
