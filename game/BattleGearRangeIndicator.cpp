/*
 * One decal, held in file-level state, serves as the range indicator, and the battle gear manager
 * drives it through a set of hooks. The manager has to take a decal before placing it has any
 * effect; advancing and drawing then work on the same one. The type and time of the last
 * successful take are kept for PlaceIndicatorDecal.
 */
#include "game/BattleGearRangeIndicator.h"

#include "control/GameMouse.h"
#include "foundation/Z_Vector.h"
#include "game/GroundDecal.h"
#include "game/SingleGroundDecal.h"
#include "powers/BattleGearManager.h"

namespace {

SingleGroundDecal g_indicator;
// The type and time of the held decal, to take it again in a grown pool.
int32_t g_type = -1;
uint32_t g_time = 0;

void ReleaseIndicator() { g_indicator.Release(); }

bool TakeIndicator(int32_t decalType, uint32_t time) {
  if (!g_indicator.Take(decalType, time)) return false;
  g_type = decalType;
  g_time = time;
  g_indicator.Held()->SetAlpha(0.99f, 0.0f);
  return true;
}

void SizeIndicator(GroundDecal& d, const Z_Vector& position, float size, float alpha) {
  d.SetFixedScale(size, size);
  d.SetAlpha(alpha, 0.0f);
  d.SetPosition(position);
}

void PlaceIndicatorDecal(const Z_Vector& position, float size, float alpha) {
  GroundDecal* d = g_indicator.Held();
  if (!d) return;
  // Sized before Grow so that the pool is judged by the new range. A decal taken again after
  // growing has none of these settings, so they are applied twice, and Held is read again because
  // the old pointer may no longer be valid.
  SizeIndicator(*d, position, size, alpha);
  // A gear's range may be wider than the pool was made for.
  if (g_indicator.Grow() && TakeIndicator(g_type, g_time)) SizeIndicator(*g_indicator.Held(), position, size, alpha);
}

void AdvanceIndicator(uint32_t time) { g_indicator.Update(time); }

void DrawIndicator() {
  if (g_indicator.Holds()) g_indicator.Draw();
}

bool IndicatorMousePoint(Z_Vector& out) { return GameMouse::GroundPoint(out); }

}  // namespace

bool BattleGearRangeIndicator::Init() {
  // Makes a repeated Init start over, and leaves the manager with empty hooks if the pool cannot
  // be made.
  Shutdown();
  if (!g_indicator.Init()) return false;
  BattleGearRangeDecal hooks;
  hooks.take = TakeIndicator;
  hooks.release = ReleaseIndicator;
  hooks.place = PlaceIndicatorDecal;
  hooks.advance = AdvanceIndicator;
  hooks.draw = DrawIndicator;
  hooks.mouseGroundPoint = IndicatorMousePoint;
  BattleGearManager::SetRangeDecal(hooks);
  return true;
}

void BattleGearRangeIndicator::Shutdown() {
  // The hooks go first, so the manager cannot call into a pool that is being shut down.
  BattleGearManager::SetRangeDecal(BattleGearRangeDecal{});
  g_indicator.Shutdown();
}

GroundDecal* BattleGearRangeIndicator::Decal() { return g_indicator.Held(); }

GroundDecalPool* BattleGearRangeIndicator::Pool() { return g_indicator.Pool(); }

int32_t BattleGearRangeIndicator::DecalSlot() { return g_indicator.Slot(); }

bool BattleGearRangeIndicator::AdoptDecal(int32_t slot) { return g_indicator.Adopt(slot); }
