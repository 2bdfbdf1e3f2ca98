#pragma once
// A projectile engine over a kit archive of projectile types, with hooks that
// record what the engine asked and a visual provider that counts objects.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileTypeTable.h"
#include "effects/ProjectileVisuals.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_Random.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitProjectile.h"
#include "tools/kit/QvxWriter.h"

namespace projectile_test {

// Objects are addresses inside one array; a model has kBones joints.
class CountingVisuals : public ProjectileVisuals {
 public:
  static constexpr uint32_t kBones = 3;
  Z_ModelInstance* TakeModel(int32_t, uint32_t) override {
    ++models;
    return reinterpret_cast<Z_ModelInstance*>(&slots[(next++) % 256]);
  }
  void GiveBackModel(Z_ModelInstance*) override { --models; }
  Effect* CreateEffect(int32_t, bool, uint32_t) override {
    ++effects;
    ++created;
    return reinterpret_cast<Effect*>(&slots[(next++) % 256]);
  }
  void DestroyEffect(Effect*) override { --effects; }
  bool IsEffectFinished(Effect*, uint32_t) override { return finished; }
  void SetModelOpacity(Z_ModelInstance*, float o) override { opacity = o; }
  void SetEffectOpacity(Effect*, float o) override { opacity = o; }
  void PlaceEffect(Effect*, const Z_Matrix&, float) override { ++placed; }
  bool JointMatrix(Z_ModelInstance*, uint32_t joint, uint32_t, const Z_Matrix& transform, Z_Matrix& out) override {
    if (joint >= kBones) return false;
    out = transform;
    out.m[3][2] += 1.0f + float(joint);  // each joint sits above the origin
    return true;
  }
  void DrawModel(Z_ModelInstance*, const Z_Matrix&, uint32_t, bool, uint32_t) override { ++drawn; }
  void PlaySound(int32_t, const Z_Vector&, float, float) override { ++sounds; }
  void FlushModels() override {}

  long models = 0, effects = 0, created = 0, placed = 0, drawn = 0, sounds = 0;
  float opacity = 1.0f;
  bool finished = false;
  uint32_t next = 0;
  char slots[256] = {};
};

// What the hooks saw; the ground test strikes the plane z = ground when set.
struct HookLog {
  int impacts = 0, released = 0, handOffs = 0, normals = 0, stopped = 0, impactEvents = 0, launched = 0;
  int32_t handOffValue = 0;
  bool groundPlane = false;
  bool strikeObjects = false;  // every simulation update strikes something
  float ground = 0.0f;
  float slope = 0.0f;          // ground height grows with x
  Z_Vector normal{0.0f, 0.0f, 1.0f, 0.0f};
  Z_Vector moveTargetTo{0.0f, 0.0f, 0.0f, 0.0f};
  bool moveTarget = false;
};
inline HookLog g_log;

inline void InstallRecordingHooks() {
  ProjectileHooks& h = ProjectileEngine::Hooks();
  h.groundHeight = [](ProjectileInstance& p) { p.groundHeight = g_log.ground + g_log.slope * p.position.x; };
  h.testGroundHit = [](ProjectileInstance& p) {
    if (!g_log.groundPlane) return;
    if (p.position.z <= p.groundHeight && p.previousPosition.z > p.previousGroundHeight - 1e-4f) {
      p.struck = 1;
      p.groundStruck = 1;
      p.surface = 0;
    }
  };
  h.testObjectHit = [](ProjectileInstance& p) {
    if (g_log.strikeObjects && p.simulation) {
      p.struck = 1;
      p.surface = 0;
    }
  };
  h.getImpactNormal = [](ProjectileInstance& p) {
    ++g_log.normals;
    p.impactNormal = g_log.normal;
  };
  h.trackTarget = [](ProjectileInstance& p) {
    if (g_log.moveTarget) p.target = g_log.moveTargetTo;
  };
  h.onImpact = [](ProjectileInstance&) { ++g_log.impacts; };
  h.onReleased = [](ProjectileInstance&) { ++g_log.released; };
  h.onHandOff = [](ProjectileInstance& p) {
    ++g_log.handOffs;
    g_log.handOffValue = p.handOffValue;
  };
  h.onStopped = [](ProjectileInstance&) { ++g_log.stopped; };
  h.onImpactEvent = [](ProjectileInstance&) { ++g_log.impactEvents; };
  h.onLaunched = [](ProjectileInstance&) { ++g_log.launched; };
}

inline Z_Vector P(float x, float y, float z) { return Z_Vector{x, y, z, 1.0f}; }

// A type of the given motion with no response at impacts (mode 4).
inline kit::ProjectileDesc Moving(uint32_t mode, float speed, uint32_t lifetime = 4000) {
  kit::ProjectileDesc d;
  d.lifetime = lifetime;
  kit::ProjectileMotionDesc m;
  m.mode = mode;
  m.speed[0] = speed;
  m.fixedAngle = 1;
  m.turnRate = 90;
  d.motion = {m};
  d.defaultImpact.mode = 4;
  return d;
}

class ProjectileFixture : public ::testing::Test {
 protected:
  void Use(const std::vector<kit::ProjectileDesc>& types, bool withVisuals = false) {
    kit::QvxWriter w;
    for (const kit::ProjectileDesc& d : types) w.Add(u"", u"p.proj", kit::BuildProjectile(d), true);
    archive_ = std::make_unique<KitArchiveFile>(w);
    ASSERT_NE(archive_->Get(), nullptr);
    ProjectileTypeTable::Init(ProjectileTypeTable::kTypeCount, archive_->Get());
    sync_.Seed(2024);
    ProjectileEngine::Init(withVisuals ? &visuals_ : nullptr, &sync_);
    g_log = HookLog();
    InstallRecordingHooks();
  }
  void TearDown() override {
    ProjectileEngine::Shutdown();
    archive_.reset();
  }
  // Ticks from `from` to `to` in steps of `step` milliseconds.
  void Run(uint32_t from, uint32_t to, uint32_t step) {
    for (uint32_t t = from; t <= to; t += step) ProjectileEngine::Tick(t);
  }

  Z_Random sync_;
  CountingVisuals visuals_;
  std::unique_ptr<KitArchiveFile> archive_;
};

inline uint64_t Hash(const std::vector<uint8_t>& bytes, uint64_t h = 1469598103934665603ull) {
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

// The saved state of every projectile and the synchronised generator.
inline uint64_t StateHash(const Z_Random& sync) {
  Z_ByteWriter w;
  ProjectileEngine::Save(w);
  for (int i = 0; i < Z_Random::kStateWords; ++i) w.WriteU32(sync.State()[i]);
  w.WriteU32(sync.DrawCount());
  return Hash(w.Bytes());
}

// The simulation copies alone and the synchronised generator: what the
// lockstep game may depend on.
inline uint64_t SimulationHash(const Z_Random& sync) {
  Z_ByteWriter w;
  for (uint32_t i = 0; i < ProjectileEngine::LiveCount(); ++i) ProjectileEngine::Live(i)->WriteRecord(w);
  for (int i = 0; i < Z_Random::kStateWords; ++i) w.WriteU32(sync.State()[i]);
  w.WriteU32(sync.DrawCount());
  return Hash(w.Bytes());
}

}  // namespace projectile_test
