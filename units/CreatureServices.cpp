#include "units/CreatureServices.h"

namespace {
CreatureServices g_services;
}

CreatureServices& CreatureServices::Get() { return g_services; }
void CreatureServices::Reset() { g_services = CreatureServices{}; }

bool CreatureServices::IsWaterAt(float x, float y) { return g_services.isWaterAt && g_services.isWaterAt(x, y); }
float CreatureServices::WaterHeightAt(float x, float y) {
  return g_services.waterHeightAt ? g_services.waterHeightAt(x, y) : 0.0f;
}
float CreatureServices::WaterDepthAt(float x, float y) {
  return g_services.waterDepthAt ? g_services.waterDepthAt(x, y) : 0.0f;
}
