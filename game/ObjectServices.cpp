#include "game/ObjectServices.h"

namespace {
ObjectServices gServices;
}

ObjectServices& ObjectServices::Installed() { return gServices; }

void ObjectServices::Clear() { gServices = ObjectServices{}; }

bool ObjectServices::InLineOfSight(int32_t player, float x, float y) {
  return gServices.isInLineOfSight ? gServices.isInLineOfSight(player, x, y) : true;
}

uint32_t ObjectServices::PlaySound(int32_t sound, const Z_Vector* at) {
  if (sound < 0 || !gServices.playSound) return 0;
  return gServices.playSound(sound, at);
}

// One-shot effects are only seen; the effects side installs the call that
// plays one at a point.
void ObjectServices::PlayEffect(int32_t effect, const Z_Vector& at) {
  if (effect >= 0 && gServices.playEffect) gServices.playEffect(effect, at);
}
