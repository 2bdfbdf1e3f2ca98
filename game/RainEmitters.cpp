/*
 * Retunes a rain effect's first emitter and passes live particle positions out for wrapping and
 * back in. Area copies them into the caller's vector and points area.particles at it, so that
 * vector must stay alive and unresized until TakeBack. Both walk the same list and skip dead
 * particles, which is what pairs the k-th position with the k-th live particle.
 */
#include "game/RainEmitters.h"

#include <algorithm>

#include "effects/Effect.h"
#include "effects/EffectEmitterBase.h"
#include "effects/EffectParticle.h"
#include "effects/EmitterRecordBase.h"
#include "effects/SpawnKey.h"

namespace {

// The key in force at the start of an emitter's life; null without keys.
SpawnKey* FirstKey(const EffectEmitterBase& emitter) {
  auto* record = const_cast<EmitterRecordBase*>(emitter.GetRecord());
  if (!record || record->spawnKeys.count == 0) return nullptr;
  SpawnKey* key = record->spawnKeys.Find(0.0f);
  // Find may give no key for time 0; the list's first key then stands in.
  return key ? key : &record->spawnKeys.keys[0];
}

}  // namespace

bool RainEmitters::TuneFirst(Effect& effect, uint32_t limit, float interval, float value, float extentX,
                             float extentY) {
  EffectEmitterBase* emitter = effect.GetEmitter(0);
  if (!emitter) return false;
  // The records are the definition's: the rain is the only user of its type.
  if (auto* record = const_cast<EmitterRecordBase*>(emitter->GetRecord())) record->maxLiveParticles = limit;
  SpawnKey* key = FirstKey(*emitter);
  if (!key) return true;
  // NaN fails this comparison too; the cap keeps the float within uint32_t range for the cast.
  if (interval >= 1.0f) key->spawnInterval = interval < 1.0e9f ? uint32_t(interval) : 1000000000u;
  key->parameter1 = value > 0.0f ? value : 0.0f;
  // The speed must be set first, since it gives the upper bound: at speed 3 a variance of 8
  // becomes 6.
  key->parameter2 = std::clamp(key->parameter2, 0.0f, 2.0f * key->parameter1);
  key->parameters[9 - 5] = extentX > 0.0f ? extentX : 0.0f;
  key->parameters[10 - 5] = extentY > 0.0f ? extentY : 0.0f;
  return true;
}

uint32_t RainEmitters::Count(const Effect& effect) { return effect.GetEmitterCount(); }

bool RainEmitters::Area(Effect& effect, uint32_t i, WeatherHooks::EmitterArea& area,
                        std::vector<Z_Vector>& positions) {
  EffectEmitterBase* emitter = effect.GetEmitter(i);
  if (!emitter) return false;
  emitter->GetWorldPosition(area.centre);
  const SpawnKey* key = FirstKey(*emitter);
  area.extentX = key ? key->Parameter(9) : 0.0f;
  area.extentY = key ? key->Parameter(10) : 0.0f;
  positions.clear();
  for (const EffectParticle* p = emitter->FirstParticle(); p; p = p->next)
    if (!p->dead) positions.push_back(p->motion.worldPosition);
  area.particles = positions.data();
  area.count = uint32_t(positions.size());
  return true;
}

void RainEmitters::TakeBack(Effect& effect, uint32_t i, const WeatherHooks::EmitterArea& area) {
  EffectEmitterBase* emitter = effect.GetEmitter(i);
  if (!emitter || !area.particles) return;
  uint32_t k = 0;
  for (EffectParticle* p = emitter->FirstParticle(); p && k < area.count; p = p->next) {
    if (p->dead) continue;
    // The particle moves by as much as its wrapped position moved.
    const Z_Vector& to = area.particles[k++];
    ParticleMotion& m = p->motion;
    // The local position must shift before worldPosition is overwritten, or the difference would
    // be 0. World x 12 wrapped to 2 takes local x from 5 to -5; height is untouched.
    m.localPosition.x += to.x - m.worldPosition.x;
    m.localPosition.y += to.y - m.worldPosition.y;
    m.worldPosition.x = to.x;
    m.worldPosition.y = to.y;
  }
}
