/*
 * Supplies a full set of hooks with which projectiles fly over flat ground at height 0 and strike
 * nothing.
 */
#include "effects/ProjectileHooks.h"

#include "effects/ProjectileInstance.h"

namespace {

void Nothing(ProjectileInstance&) {}
void Visible(ProjectileInstance& p) { p.visible = 1; }
void FlatGround(ProjectileInstance& p) { p.groundHeight = 0.0f; }
void FortyFiveDegrees(ProjectileInstance& p) { p.motion.launchAngle = 45.0f; }

}  // namespace

// Each hook gets a function, since the engine and the instances call them without a null test.
ProjectileHooks ProjectileHooks::Defaults() {
  ProjectileHooks h;
  h.afterMove = Visible;
  h.groundHeight = FlatGround;
  h.launchAngle = FortyFiveDegrees;
  h.trackTarget = h.testGroundHit = h.testObjectHit = h.getImpactNormal = Nothing;
  h.onLaunched = h.onReleased = h.onImpactEvent = h.onHandOff = h.onStopped = h.onImpact = Nothing;
  return h;
}
