#pragma once
#include <cstdint>
#include <vector>

#include "effects/ProjectileHooks.h"

class Effect;
class ProjectileInstance;
class ProjectileVisuals;
class Z_ByteReader;
class Z_ByteWriter;
class Z_Random;
struct Z_Matrix;
struct Z_Vector;

// Moves every live projectile once per simulation tick and once per frame,
// removes the finished and expired ones, and saves and loads them. It knows
// the game only through its hooks and its visual provider.
class ProjectileEngine {
 public:
  static constexpr uint32_t kInstanceBlock = 2048;
  static constexpr uint32_t kMaxImpactEffects = 1024;
  static constexpr uint32_t kSaveVersion = 1;

  // Clears every instance, keeps the synchronised generator (which must
  // outlive the engine) and the visual provider (null: nothing is shown),
  // seeds the local generator, sets gravity and installs the default hooks.
  static void Init(ProjectileVisuals* visuals, Z_Random* synchronised);
  static void EndBattle();
  static void Shutdown();
  static bool IsReady();

  static ProjectileHooks& Hooks() { return hooks_; }
  static ProjectileVisuals* Visuals() { return visuals_; }
  static Z_Random& LocalRandom();
  // The simulation's generator (null before Init): hooks of simulation
  // copies that restart a trajectory draw from it.
  static Z_Random* SynchronisedRandom();
  static float Gravity() { return gravity_; }

  // A new projectile of the type towards target; its simulation copy is the
  // handle. Null when the type cannot be had or the engine is not set up.
  static ProjectileInstance* Launch(int32_t typeIndex, uint32_t launchTime, const Z_Vector& target,
                                    const Z_Vector& from);
  static void Release(ProjectileInstance* projectile);
  static void Tick(uint32_t gameTime);
  static void UpdatePresentation(uint32_t frameTime);
  static void Draw(uint32_t renderTime);
  static ProjectileInstance* FindById(uint32_t id);
  static void ClearAll();

  static void Save(Z_ByteWriter& out);
  // Replaces everything; a failed load leaves no projectile.
  static bool Load(Z_ByteReader& in);
  // Walks one saved form as Load reads it, touching nothing of the engine or
  // the type table: false where Load would fail on the bytes alone. ids gets
  // the simulation copies' ids in file order.
  static bool Parse(Z_ByteReader& in, std::vector<uint32_t>& ids);

  static uint32_t LiveCount();
  static ProjectileInstance* Live(uint32_t i);
  static uint32_t ImpactEffectCount();
  // Instances taken from the pool and not yet given back (two per projectile).
  static uint32_t InstancesInUse();

  // --- used by the instances ---
  // Runs a whole animation event with the projectile as its object.
  static void DispatchEvent(const std::vector<uint8_t>& bytes, ProjectileInstance& projectile);
  // Keeps a free-standing impact effect until it has played out; false when
  // the list is full (the effect is then destroyed).
  static bool AddImpactEffect(Effect* effect);

 private:
  // Read on every step of every projectile, so kept where a call can inline them.
  static ProjectileHooks hooks_;
  static ProjectileVisuals* visuals_;
  static float gravity_;
};
