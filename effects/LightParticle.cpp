/*
 * Turns a light record's keys into the settings of one renderer light. Init asks for a light and
 * starts the motion; each Update then ages the particle, moves it, blends the keys around its age
 * and pushes the result to the light. The light is held by handle, and Kill, ResetParticle and a
 * new Init all give it back, so a pooled particle does not keep one between uses.
 */
#include "effects/LightParticle.h"

#include "effects/Effect.h"
#include "effects/EffectRandom.h"
#include "effects/EffectTime.h"
#include "effects/LightRecord.h"
#include "foundation/Z_ColorFloat.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"

namespace {

Z_ColorFloat Colour(const float c[4]) { return Z_ColorFloat(c[0], c[1], c[2], c[3]); }

}  // namespace

// Clearing the handle makes a second release do nothing, which Kill followed by ResetParticle
// relies on.
void LightParticle::ReleaseLight() {
  if (!light_) return;
  Z_LightManager::DeactivateLight(light_);
  Z_LightManager::DeleteLight(light_);
  light_ = 0;
}

void LightParticle::ResetParticle() {
  ReleaseLight();
  record_ = nullptr;
  EffectParticle::ResetParticle();
}

bool LightParticle::LoopsLife() const { return record_ && record_->loopLife; }

void LightParticle::Init(const LightRecord* record, uint32_t now, Effect* owner, EffectEmitterBase* from,
                         bool resetMotion) {
  ReleaseLight();
  effect = owner;
  record_ = record;
  startTime = lastUpdateTime = now;
  emitter = from;
  dead = false;
  // Without a record the particle is not dead but inert: no light is made and Update returns at
  // once.
  if (!record) return;
  life = record->life + EffectRandomInt(record->lifeVariance);
  motion.Start(&record->motion, life, now, false, resetMotion);
  motion.effect = owner;
  light_ = Z_LightManager::CreateLight(record->lightType, true);
  ParticleMotion::StartOrientationFromRecord(record->motion, motion.startOrientation, true);
}

void LightParticle::Update(uint32_t now) {
  // Nothing happens on the start tick itself, since After is strict.
  if (!record_ || !EffectTime::After(now, startTime)) return;
  const uint32_t span = life ? life : 1;
  uint32_t age = ElapsedTicks(now, startTime);
  if (age >= span) {
    if (!record_->loopLife) {
      Kill(now, startTime + life, uint32_t(-1), true);
      return;
    }
    // One step to the life that holds now, however late the update.
    startTime = age >= 2 * uint64_t(span) ? now : startTime + span;
    // With span 1000 and start 0, an update at 1500 moves the start to 1000 and gives age 500; one
    // at 2500 restarts the life at 2500 with age 0.
    age = ElapsedTicks(now, startTime);
  }
  Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
  motion.Update(now, 0.1f, normal, this);
  // The motion is handed this particle and may kill it, which also gives up the light.
  if (dead) return;

  void* kp = nullptr;
  void* np = nullptr;
  const float g = const_cast<Z_KeyTrack&>(record_->keys.track).EvaluatePair(float(age) / float(span), &kp, &np);
  const LightKey* k = static_cast<const LightKey*>(kp);
  // When no key is found the first one stands in, and with no keys at all the defaults of
  // LightKey.
  if (!k && record_->keys.count) k = &record_->keys.keys[0];
  static const LightKey kNone;
  if (!k) k = &kNone;
  // A null n means the values of k are held unblended.
  const LightKey* n = k->interpolate && np != kp ? static_cast<const LightKey*>(np) : nullptr;
  Z_ColorFloat diffuse = Colour(k->diffuse), specular = Colour(k->specular), ambient = Colour(k->ambient);
  float intensity = k->intensity, range = k->range, inner = k->innerCone, outer = k->outerCone, falloff = k->falloff;
  float attenuation[3] = {k->attenuation[0], k->attenuation[1], k->attenuation[2]};
  if (n) {
    const float c = g < 0.0f ? 0.0f : (g > 1.0f ? 1.0f : g);
    Z_ColorFloat::Lerp(Colour(k->diffuse), Colour(n->diffuse), diffuse, c);
    Z_ColorFloat::Lerp(Colour(k->specular), Colour(n->specular), specular, c);
    Z_ColorFloat::Lerp(Colour(k->ambient), Colour(n->ambient), ambient, c);
    auto lerp = [g](float a, float b) { return a + (b - a) * g; };
    intensity = lerp(k->intensity, n->intensity);
    range = lerp(k->range, n->range);
    for (int i = 0; i < 3; ++i) attenuation[i] = lerp(k->attenuation[i], n->attenuation[i]);
    inner = lerp(k->innerCone, n->innerCone);
    outer = lerp(k->outerCone, n->outerCone);
    falloff = lerp(k->falloff, n->falloff);
  }
  if (effect) {
    intensity *= effect->GetOpacity();
    range *= effect->GetSizeScale();
  }
  if (Z_Light* light = light_ ? Z_LightManager::GetLight(light_) : nullptr) {
    if (k->enabled) {
      light->diffuse = diffuse;
      light->specular = specular;
      light->ambient = ambient;
      light->SetIntensity(intensity);
      light->SetRange(range);
      light->SetAttenuation0(attenuation[0]);
      light->SetAttenuation1(attenuation[1]);
      light->SetAttenuation2(attenuation[2]);
      light->SetInnerAngle(inner);
      light->SetOuterAngle(outer);
      light->SetFalloff(falloff);
      light->SetPosition(motion.worldPosition);
      // The light points along the Y axis turned by the motion's orientation; w is cleared because
      // this is a direction, not a point.
      Z_Vector direction = kAxisY;
      Z_Quaternion::RotateVector(motion.worldOrientation, direction);
      direction.w = 0.0f;
      light->SetDirection(direction);
      light->enabled = 1;
      Z_LightManager::ActivateLight(light_);
      Z_LightManager::UpdateLight(light_);
    } else {
      // The handle is kept while a key switches the light off, so a later enabled key can light it
      // again.
      light->enabled = 0;
      Z_LightManager::DeactivateLight(light_);
    }
  }
  lastUpdateTime = now;
}

void LightParticle::Kill(uint32_t, uint32_t, uint32_t, bool) {
  dead = true;
  ReleaseLight();
}
