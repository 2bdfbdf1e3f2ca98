#pragma once
// Kit models for the model-instance tests, served from memory: a parent with
// a two-bone skeleton, one box mesh (absent at detail level 1), one sub-model
// on bone 1 and one effect attachment; the child is a plain box model.
//
// Animation sets of the parent (set number = index):
//   0 looping, random, variants of weight 3 and 5 (total 8), 1 s each;
//   1 looping, one variant, an event at 0.45;
//   2 not looping, one variant whose sub-model mask hides the sub-model;
//   3 random with weights 1 and 1 but a total of 100 (most draws fail);
//   4 looping, one variant whose sub-model key drops the sub-model at 0.4.
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "foundation/Z_Random.h"
#include "render/Z_ModelData.h"
#include "render/Z_ModelInstance.h"
#include "render/Z_RenderContext.h"
#include "render/Z_ResourceSource.h"
#include "tests/render/RecordingDrawTarget.h"
#include "tools/kit/KitModelFiles.h"

namespace modelfix {

class MemorySource : public Z_ResourceSource {
 public:
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    auto it = paths.find(path);
    if (it == paths.end()) return false;
    out = it->second;
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t n, std::vector<uint8_t>& out) override {
    auto it = entries.find(n);
    if (it == entries.end()) return false;
    out = it->second;
    return true;
  }
  std::map<std::u16string, std::vector<uint8_t>> paths;
  std::map<uint32_t, std::vector<uint8_t>> entries;
};

inline Z_ModelBits Bits(uint32_t count, uint32_t set) {
  Z_ModelBits b;
  b.bitCount = count;
  b.words = {set};
  for (uint32_t i = 0; i < count; ++i) b.setCount += (set >> i) & 1;
  if (count == 0) b.words.clear();
  return b;
}

inline Z_ResourceRefList Levels(const std::u16string& path, std::vector<int32_t> levels) {
  Z_ResourceRefList l;
  l.levels = std::move(levels);
  Z_ResourceRef r;
  r.path = path;
  l.refs = {r};
  return l;
}

inline Z_Animation Variant(uint32_t weight, int32_t skeletal, uint32_t subMask) {
  Z_Animation a;
  a.weight = weight;
  a.skeletalAnimation = skeletal;
  a.meshAnimations = {0};
  a.masks[Z_Animation::kSubModelMask] = Bits(1, subMask);
  a.masks[Z_Animation::kEffectMask] = Bits(1, 1);
  a.masks[Z_Animation::kClothMask] = Bits(0, 0);
  return a;
}

inline Z_AnimationSet Set(uint32_t flags, uint32_t total, std::vector<Z_Animation> variants) {
  Z_AnimationSet s;
  s.flags = flags;
  s.totalWeight = total;
  s.variants = std::move(variants);
  return s;
}

inline Z_ModelData Child() {
  Z_ModelData d;
  d.identifier = 7;
  Z_ModelMeshEntry e;
  e.meshes = Levels(u"child.zms", {0, 0});
  e.weights = {{}};
  d.meshes = {e};
  d.defaultMeshVisibility[0] = 1;
  Z_Animation a;
  a.weight = 1;
  a.meshAnimations = {0};
  d.animationSets = {Set(1, 1, {a})};
  d.remap = {0};
  return d;
}

inline Z_ModelData Parent() {
  Z_ModelData d;
  d.identifier = 7;
  d.skeletons = {{0, u"parent.zsk"}};
  Z_ModelMeshEntry e;
  e.meshes = Levels(u"parent.zms", {0, -1});  // no mesh at detail level 1
  e.weights = {{}};
  d.meshes = {e};
  d.defaultMeshVisibility[0] = 1;

  Z_SubModelAttachment sub;
  sub.head.ref.path = u"child.zmd";
  sub.head.bone = 1;
  sub.head.placement = 1;
  sub.head.bits = Bits(2, 3);
  d.subModels = {sub};
  Z_EffectAttachment fx;
  fx.head.byEntry = 1;
  fx.head.ref.entry = 5;
  fx.head.bone = 1;
  fx.head.bits = Bits(2, 3);
  fx.head.mask1 = 0x10;
  d.effects = {fx};
  d.effectDefinitions.assign(1, nullptr);

  Z_Animation withEvent = Variant(1, 0, 1);
  withEvent.events = {0};
  // The effect's colour A runs from red to green, its opacity from 1 to 0.
  Z_AnimationTrack<Z_EffectKey> effectKeys;
  effectKeys.times = {0.0f, 1.0f};
  effectKeys.keys.resize(2);
  for (Z_EffectKey& k : effectKeys.keys) {
    k.animatesColor = 1;
    k.colors.blend[0] = 1;
    k.colors.blend[4] = 1;
  }
  effectKeys.keys[0].colors.colors[0] = 0xFFFF0000u;
  effectKeys.keys[1].colors.colors[0] = 0xFF00FF00u;
  effectKeys.keys[1].colors.opacity = 0.0f;
  withEvent.effectTrack = {effectKeys};
  Z_Animation dropper = Variant(1, 0, 1);
  Z_AnimationTrack<Z_SubModelKey> track;
  track.times = {0.0f, 0.4f, 1.0f};
  track.keys.resize(3);
  track.keys[1].syncsAnimation = 1;
  track.keys[1].continuesRun = 1;  // dropped from 0.4 on
  track.keys[2].syncsAnimation = 1;
  track.keys[2].continuesRun = 1;
  dropper.subModelTrack = {track};
  d.animationSets = {Set(3, 8, {Variant(3, 0, 1), Variant(5, 0, 1)}), Set(1, 1, {withEvent}),
                     Set(0, 1, {Variant(1, 0, 0)}), Set(2, 100, {Variant(1, 0, 1), Variant(1, 0, 1)}),
                     Set(1, 1, {dropper})};
  d.remap = {0, 1, 2, 3, 4};

  Z_AnimationEvent ev;
  ev.command = 9;
  ev.time = 0.45f;  // clear of step boundaries under either rounding mode
  ev.parameter1 = 4;  // byte count
  ev.parameter2 = 0;  // offset
  ev.flag2 = 0;       // main clock only
  d.events = {ev};
  d.bytePool = {9, 0, 0, 0};
  d.bytePoolSize = 4;

  Z_AnimationProperty prop;
  prop.key = 3;
  prop.value = 44;
  d.properties = {prop};
  d.animationSets[1].variants[0].properties = {0};

  Z_AttachmentPoint p;
  p.flags = 0x4;
  p.centre = {1, 2, 3, 1};
  d.attachmentPoints.Sets() = {{p}};
  return d;
}

inline kit::SkeletonDesc Skeleton() {
  kit::SkeletonDesc d;
  kit::BoneDesc root;
  root.name = u"root";
  root.flags = 0x3;
  kit::BoneDesc arm;
  arm.name = u"arm";
  arm.flags = 0x6;
  arm.parent = 0;
  arm.rest = {0, 1, 0, 1};
  d.bones = {root, arm};
  kit::SkeletonAnimationDesc walk;
  walk.duration = 1.0f;
  kit::BoneTrackDesc move;
  move.times = {0.0f, 1.0f};
  move.positions = {{0, 0, 0, 1}, {2, 0, 0, 1}};
  walk.tracks = {move, kit::BoneTrackDesc{}};
  d.animations = {walk};
  return d;
}

// A battle-like context over the memory files.
struct World {
  World() {
    renderRandom.Seed(1234);
    gameRandom.Seed(99);
    source.paths[u"parent.zmd"] = kit::WriteModel(Parent());
    source.paths[u"child.zmd"] = kit::WriteModel(Child());
    source.entries[3] = source.paths[u"parent.zmd"];
    source.paths[u"parent.zsk"] = kit::WriteSkeleton(Skeleton());
    source.paths[u"parent.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF808080u));
    source.paths[u"child.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {0.2f, 0.2f, 0.2f, 0}, 0xFFFF0000u));
    context.AttachDrawQueue(&queue);
    context.Init({0x212, 6100, 4}, {}, &renderRandom, &gameRandom, false);
    context.ModelDataCache().SetSource(&source);
    context.SkeletonCache().SetSource(&source);
    context.MeshCache().SetSource(&source);
    context.WeightsCache().SetSource(&source);
  }
  bool Make(Z_ModelInstance& m, int32_t level = 0, const uint8_t* skip = nullptr) {
    return m.InitFromPath(u"parent.zmd", &context, level, skip);
  }

  MemorySource source;
  RecordingDrawTarget queue;
  Z_Random renderRandom, gameRandom;
  Z_RenderContext context;
};

}  // namespace modelfix
