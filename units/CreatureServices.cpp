/*
 * Holds the one set of water callbacks and forwards queries to it, answering false or zero for a
 * callback that is null.
 */
#include "units/CreatureServices.h"

namespace {
CreatureServices g_creatureServices;
}

CreatureServices& CreatureServices::Get() { return g_creatureServices; }
// Assigns over the same object, so references from Get stay valid.
void CreatureServices::Reset() { g_creatureServices = CreatureServices{}; }

bool CreatureServices::IsWaterAt(float x, float y) { return g_creatureServices.isWaterAt && g_creatureServices.isWaterAt(x, y); }
float CreatureServices::WaterHeightAt(float x, float y) {
  return g_creatureServices.waterHeightAt ? g_creatureServices.waterHeightAt(x, y) : 0.0f;
}
float CreatureServices::WaterDepthAt(float x, float y) {
  return g_creatureServices.waterDepthAt ? g_creatureServices.waterDepthAt(x, y) : 0.0f;
}
