/*
 * Holds one global copy of the installed hooks; Uninstall restores null hooks, after which
 * TraceBand returns without formatting anything.
 */
#include "powers/GrowingMagicRadiusWorld.h"

namespace {
GrowingMagicRadiusWorld g_magicRadiusWorld;
}

void GrowingMagicRadiusWorld::Install(const GrowingMagicRadiusWorld& world) { g_magicRadiusWorld = world; }
void GrowingMagicRadiusWorld::Uninstall() { g_magicRadiusWorld = GrowingMagicRadiusWorld{}; }
const GrowingMagicRadiusWorld& GrowingMagicRadiusWorld::Current() { return g_magicRadiusWorld; }
