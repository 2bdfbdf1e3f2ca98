// Loading a 5,000-vertex skinned mesh with its skeleton and skin weights
// from memory: the readers, their validation and the scatter into buffers.
#include <benchmark/benchmark.h>

#include <vector>

#include "render/Z_Mesh.h"
#include "render/Z_Skeleton.h"
#include "render/Z_SkinWeights.h"
#include "tools/kit/KitModelFiles.h"

namespace {

// 50 by 100 gives the 5,000 vertices. The product must stay within 65,536, because the triangle
// indices are cast to uint16_t.
constexpr uint32_t kColumns = 50, kRows = 100, kBones = 20, kKeys = 30;

struct Files {
  std::vector<uint8_t> mesh, skeleton, weights;
};

// The files are written once, on the first call, which BM_LoadSkinnedMesh makes before its timed
// loop.
const Files& Make() {
  static const Files files = [] {
    Files f;
    kit::MeshDesc m;
    m.flags = Z_Mesh::kSkinned;
    m.setDims = {2};
    m.vertexCount = kColumns * kRows;
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kColumns; ++c) {
        // Vertices are numbered row by row: row 2, column 3 is 2 * 50 + 3 = 103.
        const uint32_t v = r * kColumns + c;
        m.values.positions.push_back({float(c), 0, float(r) * 0.2f, 1});
        m.values.sets[0].push_back(float(c) / kColumns);
        m.values.sets[0].push_back(float(r) / kRows);
        m.vertexIndex[0].push_back(v);
        // The remainder picks one of the four normals set below, so the 4 has to match the length
        // of that list.
        m.vertexIndex[1].push_back(c % 4);
        m.vertexIndex[4].push_back(v);
        // The last row and column start no quad, which leaves 49 * 99 = 4,851 quads. The first one
        // is split into triangles 0, 1, 51 and 0, 51, 50.
        if (r + 1 < kRows && c + 1 < kColumns) {
          const uint16_t a = uint16_t(v), b = uint16_t(v + 1), d = uint16_t(v + kColumns), e = uint16_t(v + kColumns + 1);
          m.indices.insert(m.indices.end(), {a, b, e, a, e, d});
        }
      }
    m.values.normals = {{0, -1, 0, 0}, {0.1f, -1, 0, 0}, {-0.1f, -1, 0, 0}, {0, -1, 0.1f, 0}};
    f.mesh = kit::WriteMesh(m);

    kit::SkeletonDesc s;
    s.bones.resize(kBones);
    kit::SkeletonAnimationDesc walk;
    for (uint32_t b = 0; b < kBones; ++b) {
      // Bone 0 gets parent -1 and each later bone hangs from the one before, so the skeleton is a
      // single chain.
      s.bones[b].parent = int32_t(b) - 1;
      s.bones[b].rest = {0, 0, 1, 1};
      kit::BoneTrackDesc t;
      for (uint32_t k = 0; k < kKeys; ++k) {
        // Dividing by kKeys - 1 puts the first key at 0 and the last at exactly 1.
        t.times.push_back(float(k) / float(kKeys - 1));
        t.positions.push_back({0, 0, 1, 1});
        t.rotations.push_back({1, 0, 0, 0});
      }
      walk.tracks.push_back(t);
    }
    s.animations = {walk, walk, walk};
    f.skeleton = kit::WriteSkeleton(s);

    kit::WeightsDesc w;
    for (uint32_t b = 0; b < kBones; ++b) w.bindPositions.push_back({0, 0, float(b), 1});
    for (uint32_t v = 0; v < kColumns * kRows; ++v) {
      // Spreads the rows evenly over the bones, five rows to each: row 7 gives 7 * 20 / 100 = 1
      // and row 99 gives 19.
      const int32_t bone = int32_t((v / kColumns) * kBones / kRows);
      // The range has to be added before its two pairs, while the size of the list is still the
      // index of the first.
      w.ranges.push_back({int32_t(w.pairs.size()), 2});
      w.pairs.push_back({bone, 0.75f});
      // The last bone has no next one, so its vertices name bone 19 twice and their weights still
      // add up to 1.
      w.pairs.push_back({bone + 1 < int32_t(kBones) ? bone + 1 : bone, 0.25f});
    }
    f.weights = kit::WriteWeights(w);
    return f;
  }();
  return files;
}

void BM_LoadSkinnedMesh(benchmark::State& state) {
  const Files& f = Make();
  const uint32_t fvf = 0x2 | 0x10 | 0x100;
  for (auto _ : state) {
    // New objects in each iteration keep their construction and destruction inside the measured
    // time.
    Z_Mesh mesh;
    Z_Skeleton skeleton;
    Z_SkinWeights weights;
    const bool ok = mesh.LoadFromMemory(f.mesh.data(), f.mesh.size(), fvf, 5000) &&
                    skeleton.LoadFromMemory(f.skeleton.data(), f.skeleton.size()) &&
                    weights.LoadFromMemory(f.weights.data(), f.weights.size());
    if (!ok) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(mesh.GetVertexCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(f.mesh.size() + f.skeleton.size() + f.weights.size()));
}
BENCHMARK(BM_LoadSkinnedMesh);

}  // namespace
