/*
 * Owns at most one effect in the interface's effect system, reached through a handle that Resolve
 * checks before each use. Position, orientation and opacity are stored here too, so they outlive
 * the effect and shape the next one.
 */
#include "ui/UIEffectHolder.h"

#include "effects/Effect.h"
#include "effects/EffectSystem.h"
#include "ui/UIManager.h"

UIEffectHolder::~UIEffectHolder() { Destroy(); }

Effect* UIEffectHolder::Resolve() {
  if (!handle) return nullptr;
  Effect* e = UIManager::Effects().GetEffect(handle);
  // A slot the system gave to another effect after dropping ours is not ours.
  if (!e || e->GetCacheIndex() != effectIndex) {
    handle = 0;
    return nullptr;
  }
  return e;
}

void UIEffectHolder::Destroy() {
  // Going through Resolve keeps a stale handle from destroying a different effect that now has the
  // slot.
  if (Effect* e = Resolve()) UIManager::Effects().DestroyEffect(e);
  handle = 0;
  effectIndex = -1;
}

void UIEffectHolder::Create(int32_t index) {
  Destroy();
  if (index < 0) return;
  EffectSystem& system = UIManager::Effects();
  Effect* e = system.CreateEffectByIndex(uint32_t(index), false);
  if (!e) return;
  e->StopAtEmitterTimes();
  e->position = position;
  e->orientation = orientation;
  e->SetInstanceOpacity(opacity);
  // Stored only once the effect exists; a failed creation leaves handle 0 and index -1 from
  // Destroy above.
  handle = system.HandleOf(e);
  effectIndex = index;
}

void UIEffectHolder::SetPosition(const Z_Vector& p) {
  // Kept even when there is no effect, for Create to apply later.
  position = p;
  if (Effect* e = Resolve()) e->position = p;
}

void UIEffectHolder::SetOrientation(const Z_Quaternion& q) {
  orientation = q;
  if (Effect* e = Resolve()) e->orientation = q;
}

void UIEffectHolder::SetOpacity(float o) {
  opacity = o;
  if (Effect* e = Resolve()) e->SetInstanceOpacity(o);
}
