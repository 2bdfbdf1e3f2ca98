#pragma once

class ProjectileInstance;

// What the projectile engine asks of the game, one operation each, called
// with the instance concerned (simulation copy or presentation copy: the
// instance's simulation flag tells them apart). The engine installs the
// defaults; the game replaces what it decides (heights, hits, damage,
// leading a target, fog of war).
struct ProjectileHooks {
  using Hook = void (*)(ProjectileInstance& projectile);

  Hook afterMove;        // end of launch, tick and presentation update; default: visible
  Hook groundHeight;     // default: ground height 0
  Hook launchAngle;      // ballistic keys with a fixed angle; default: 45 degrees
  Hook trackTarget;      // ballistic and homing flight; default: nothing
  Hook testGroundHit;    // default: nothing is struck
  Hook testObjectHit;    // default: nothing is struck
  Hook getImpactNormal;  // bounce and ricochet; default: the normal as it stands
  Hook onLaunched;
  Hook onReleased;
  Hook onImpactEvent;
  Hook onHandOff;
  Hook onStopped;
  Hook onImpact;         // the first impact of a flying simulation copy

  static ProjectileHooks Defaults();
};
