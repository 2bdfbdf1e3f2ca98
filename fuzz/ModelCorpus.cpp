// fuzz-model-corpus <folder>: writes seed files for the model reader fuzz
// targets, every version branch the readers accept, into folder/<target> for the
// targets mesh, skeleton, skinweights and modeldata.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz/CorpusFile.h"
#include "tools/kit/KitModelFiles.h"

// Describes one small mesh, skeleton, weight table and model definition in memory and has the
// kit's writers turn them into files. All but the weights are written once per listed version,
// since the layout depends on it. The contents are tiny but agree with one another, so a reader
// can get through a whole file before mutation starts to break it.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-model-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path root(argv[1]);
  for (float v : {1.0f, 1.1f, 2.0f}) {
    kit::MeshDesc d = kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFF00FF00u);
    d.version = v;
    kit::MeshAnimationDesc a;
    a.flags = 0x1 | 0x8 | 0x10000;
    a.times = {0, 0.5f, 1};
    // The replacement and the two keys hold three sets of positions, as many as there are times.
    // All are copies of the box's own, so their counts fit the mesh.
    a.replacement.positions = d.values.positions;
    a.keys.resize(2);
    for (auto& k : a.keys) {
      k.positions = d.values.positions;
      k.sets[0] = d.values.sets[0];
    }
    d.animations = {kit::MeshAnimationDesc{}, a};
    // One value for each triangle of a box, six faces of two; the 1.0 seed goes without.
    if (v >= 1.1f) d.triangleValues.assign(12, 1);
    // Ten times the version names the seed: 1.1 gives box-11.
    WriteSeed(root / "mesh", "box-" + std::to_string(int(v * 10)), kit::WriteMesh(d));
  }
  for (float v : {1.0f, 1.5f, 2.0f}) {
    kit::SkeletonDesc s;
    s.version = v;
    s.discarded = {1};
    s.bones.resize(3);
    s.bones[2].parent = 0;
    kit::SkeletonAnimationDesc a;
    // One track per bone, filled unevenly: the first has positions and rotations, the second
    // positions only, the third no keys.
    a.tracks.resize(3);
    a.tracks[0].times = {0, 1};
    a.tracks[0].positions = {{0, 0, 0, 1}, {0, 1, 0, 1}};
    a.tracks[0].rotations = {{1, 0, 0, 0}, {0.7071f, 0, 0, 0.7071f}};
    a.tracks[1].times = {0, 1};
    a.tracks[1].positions = {{1, 0, 0, 1}, {1, 0, 0, 1}};
    s.animations = {a};
    WriteSeed(root / "skeleton", "skel-" + std::to_string(int(v * 10)), kit::WriteSkeleton(s));
  }
  kit::WeightsDesc w;
  // Taken as first index and count, the ranges cover all three pairs: pair 0 with weight 1, then
  // pairs 1 and 2, whose halves add up to 1.
  w.ranges = {{0, 1}, {1, 2}};
  w.pairs = {{0, 1.0f}, {0, 0.5f}, {1, 0.5f}};
  w.bindPositions = {{0, 0, 0, 1}, {0, 0, 1, 1}};
  WriteSeed(root / "skinweights", "weights", kit::WriteWeights(w));

  // The indexes below must stay inside their lists: level 0 picks the only mesh reference, and
  // event 0 the only event.
  Z_ModelData m;
  m.skeletons.push_back({0, u"skel"});
  Z_ModelMeshEntry e;
  e.meshes.levels = {0};
  e.meshes.refs = {{0, u"mesh"}};
  e.weights = {{0, u"weights"}};
  m.meshes = {e};
  Z_Animation anim;
  anim.meshAnimations = {1};
  anim.events = {0};
  anim.meshTrack.resize(1);
  anim.meshTrack[0].times = {0, 1};
  anim.meshTrack[0].keys.resize(2);
  Z_AnimationSet set;
  set.variants = {anim};
  m.animationSets = {set};
  m.remap = {0, -1};
  Z_AnimationEvent ev;
  ev.parameter1 = 2;  // two parameter bytes from the pool's start
  m.events = {ev};
  m.bytePool = {1, 2};
  for (float v : {1.0f, 1.1f, 1.3f, 1.4f, 1.5f, 1.6f, 1.7f}) {
    kit::ModelWriteOptions o;
    o.version = v;
    WriteSeed(root / "modeldata", "model-" + std::to_string(int(v * 10)), kit::WriteModel(m, o));
  }
  return 0;
}
