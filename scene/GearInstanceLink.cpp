/*
 * Forwards each call to the matching callback in one shared link, which installing replaces whole,
 * so a callback left null goes quiet.
 */
#include "scene/GearInstanceLink.h"

namespace {
GearInstanceLink g_link;
}

void GearInstanceLink::Install(const GearInstanceLink& link) { g_link = link; }
void GearInstanceLink::Uninstall() { g_link = GearInstanceLink{}; }

void GearInstanceLink::Release(int32_t index, ObjectHandle owner) {
  if (g_link.release) g_link.release(index, owner);
}

void GearInstanceLink::UnitRemoved(ObjectHandle unit) {
  if (g_link.unitRemoved) g_link.unitRemoved(unit);
}
