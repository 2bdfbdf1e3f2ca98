/*
 * Keeps the place and parameter of a running effect and reaches its visual through a handle looked
 * up at each use.
 */
#include "effects/PersistentEffect.h"

#include "effects/Effect.h"
#include "effects/EffectSystem.h"

void PersistentEffect::SetPosition(const Z_Vector& p) { position = Z_Vector{p.x, p.y, p.z, 1.0f}; }

void PersistentEffect::SetParameter(float value) {
  if (value > 0.0f) parameter_ = value;
}

void PersistentEffect::Stop() {
  // The visual may be gone already; the mark below is set all the same.
  if (Effect* v = EffectSystem::Instance().GetEffect(visual_)) v->Stop(EffectSystem::Instance().GetTime());
  markedForRemoval_ = true;
}

bool PersistentEffect::IsFinished() const { return visual_ == 0 || EffectSystem::Instance().IsEffectFinished(visual_); }
