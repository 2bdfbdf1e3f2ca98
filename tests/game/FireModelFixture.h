/*
 * Supplies what the fire tests burn: an object whose fire parameters are plain fields, and a small
 * model built in memory. Models writes the model, skeleton and mesh into its world's source under
 * fixed paths, and Make loads an instance from there and poses it once. A test then points
 * Burnable::model at that instance and calls BuildFirePoints, which finds the flagged bones. The
 * flags go in through the Models constructor, so they must be chosen before an instance is made.
 */
#pragma once
// A burnable test object with recorded sounds and health, and a kit model whose
// bones carry the fire flags, served from memory.
#include <string>
#include <utility>
#include <vector>

#include "buildings/FlammableObject.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "tests/render/ModelInstanceFixture.h"
#include "tools/kit/KitModelFiles.h"

namespace firefix {

// The getters return the public fields directly, so a test can change a threshold, the decay or
// the dead flag between two calls and the next call sees it.
class Burnable : public FlammableObject {
 public:
  void SetScale(const Z_Vector& s) override { scale = s; }
  void SetScaleModifier(const Z_Vector& s) override { scaleModifier = s; }
  void UpdateCullerCell() override {}
  void UpdateSpatialIndex() override {}

  int32_t GetOwner() const override { return owner; }
  float GetFireThreshold1() const override { return t1; }
  float GetFireThreshold2() const override { return t2; }
  float GetFireThreshold3() const override { return t3; }
  float GetFireResistance() const override { return resistance; }
  float GetFireDecay() const override { return decay; }
  float GetMaxFireValue() const override { return maximum; }
  bool CanBurn() const override { return canBurn; }
  bool IsDead() const override { return dead; }
  Z_ModelInstance* GetModelInstance() override { return model; }
  void AddHealth(float amount, bool fromFire) override {
    // The sum is not clamped, so a test can read the exact loss; the flag keeps just the latest
    // call's value.
    health += amount;
    healthFromFire = fromFire;
  }
  void PlayDamageSound(int32_t id, float fade) override { sounds.push_back({id, fade}); }
  void StopDamageSound(float fade) override { sounds.push_back({-1, fade}); }

  int32_t owner = 1;
  float t1 = 0.2f, t2 = 0.5f, t3 = 0.8f;
  float resistance = 1.0f, decay = 2.0f, maximum = 10.0f;
  bool canBurn = true, dead = false;
  // Not owned: whoever sets it keeps the instance alive while the object uses it.
  Z_ModelInstance* model = nullptr;
  float health = 100.0f;
  bool healthFromFire = false;
  // Plays and stops share one list in call order, each with its fade.
  std::vector<std::pair<int32_t, float>> sounds;  // id -1: stopped

 protected:
  void RemoveFromCuller() override {}
  void RemoveFromSpatialIndex() override {}
};

// Bones in order: root (no flag) at the origin, then children of the root at
// (i, 0, 1) with the flags given.
inline kit::SkeletonDesc Skeleton(const std::vector<uint32_t>& flags) {
  kit::SkeletonDesc d;
  kit::BoneDesc root;
  root.name = u"root";
  d.bones.push_back(root);
  for (size_t i = 0; i < flags.size(); ++i) {
    kit::BoneDesc b;
    b.name = u"b" + std::u16string(1, char16_t(u'a' + i));
    b.flags = flags[i];
    b.parent = 0;
    // The root takes index 0, so the bone made from flags[i] has index i + 1 and stands at x = i +
    // 1. Tests read the expected position straight from the bone index.
    b.rest = {float(i + 1), 0, 1, 1};
    d.bones.push_back(b);
  }
  kit::SkeletonAnimationDesc still;
  still.name = u"still";
  still.duration = 1.0f;
  // One track per bone, the root included, with no keys set.
  still.tracks.resize(d.bones.size());
  d.animations = {still};
  return d;
}

inline Z_ModelData Model() {
  Z_ModelData d;
  d.identifier = 7;
  // This path and the mesh path below must match the ones Models registers.
  d.skeletons = {{0, u"burn.zsk"}};
  Z_ModelMeshEntry e;
  e.meshes.levels = {0};
  Z_ResourceRef r;
  r.path = u"burn.zms";
  e.meshes.refs = {r};
  e.weights = {{}};
  d.meshes = {e};
  d.defaultMeshVisibility[0] = 1;
  Z_Animation a;
  a.weight = 1;
  a.skeletalAnimation = 0;
  a.meshAnimations = {0};
  Z_AnimationSet s;
  s.flags = 1;
  s.totalWeight = 1;
  s.variants = {a};
  d.animationSets = {s};
  d.remap = {0};
  return d;
}

// A render context (the model-instance tests' battle-like one) that also makes
// models whose bones carry the given flags.
struct Models {
  explicit Models(const std::vector<uint32_t>& flags) {
    world.source.paths[u"burn.zmd"] = kit::WriteModel(Model());
    world.source.paths[u"burn.zsk"] = kit::WriteSkeleton(Skeleton(flags));
    world.source.paths[u"burn.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF808080u));
  }
  // Returns false if the model cannot be loaded. The single update at time 0 uses the identity
  // matrix, so the instance does not carry the object's own position or rotation.
  bool Make(Z_ModelInstance& m) {
    if (!m.InitFromPath(u"burn.zmd", &world.context, 0, nullptr)) return false;
    Z_Matrix identity;
    identity.Identity();
    m.Update(0, identity, true);
    return true;
  }

  modelfix::World world;
};

}  // namespace firefix
