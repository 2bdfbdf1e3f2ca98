// Skinning throughput in positions x influences per second, one core: the
// skinned mesh's refill of its position buffer and its buffer-free position
// query, against a plain loop of the same arithmetic over flat arrays.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "render/Z_Mesh.h"
#include "render/Z_MeshCache.h"
#include "render/Z_MeshDrawTarget.h"
#include "render/Z_ResourceSource.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_SkinWeightsCache.h"
#include "render/Z_SkinWeightsRef.h"
#include "render/Z_SkinnedMesh.h"
#include "tools/kit/KitModelFiles.h"

namespace {

constexpr uint32_t kColumns = 50, kRows = 100, kBones = 20, kInfluences = 4;
constexpr uint32_t kPositions = kColumns * kRows;

// Serves the generated files from memory, so loading touches no disk. A path that was not stored
// returns false, as does every archive entry.
class Source : public Z_ResourceSource {
 public:
  bool ReadPath(const std::u16string& path, std::vector<uint8_t>& out) override {
    auto it = files.find(path);
    if (it == files.end()) return false;
    out = it->second;
    return true;
  }
  bool ReadEntry(Z_Archive*, uint32_t, std::vector<uint8_t>&) override { return false; }
  std::map<std::u16string, std::vector<uint8_t>> files;
};

// Buffers in memory and a queue that keeps nothing.
class MemoryTarget : public Z_MeshDrawTarget {
 public:
  bool Setup(uint32_t, uint32_t, bool) override { return true; }
  void Clear() override {}
  void Flush() override {}
  uint32_t CreateDynamicVertexBuffer(uint32_t, uint32_t stride, uint32_t count, bool) override {
    buffers.emplace_back(uint64_t(stride) * count);
    // Ids start at 1, being the size after the append, which is why LockVertexBuffer subtracts 1.
    // Deleting does nothing, so ids already handed out stay valid.
    return uint32_t(buffers.size());
  }
  void DeleteVertexBuffer(uint32_t) override {}
  void* LockVertexBuffer(uint32_t b, uint32_t) override { return buffers[b - 1].data(); }
  void UnlockVertexBuffer(uint32_t) override {}
  // These ids lie outside the numbering of buffers and must not be passed to LockVertexBuffer.
  uint32_t MeshVertexBuffer(const Z_Mesh&, int stream) override { return 0x1000u + uint32_t(stream); }
  Z_StreamSet* AddDraw(uint32_t, float, const uint32_t*, const Z_Material*, const Z_Matrix&, const Z_Mesh&,
                       uint32_t) override {
    // Every draw gets the same set, so nothing piles up over the iterations.
    return &set;
  }
  std::vector<std::vector<uint8_t>> buffers;
  Z_StreamSet set;
};

// Members are destroyed in reverse order, so the mesh, weights and skeleton go before the caches,
// and the caches before the source and target they point to. Keep that order when adding members.
// weightDesc and basePositions stay here as input for the plain loop.
struct Scene {
  Source source;
  MemoryTarget target;
  Z_MeshCache meshes;
  Z_SkeletonCache skeletons;
  Z_SkinWeightsCache weightsCache;
  Z_SkeletonInstance skeleton;
  Z_SkinWeightsRef weights;
  Z_SkinnedMesh mesh;
  kit::WeightsDesc weightDesc;
  std::vector<Z_Vector> basePositions;

  Scene() {
    kit::MeshDesc m;
    m.flags = Z_Mesh::kSkinned;
    m.vertexCount = kPositions;
    for (uint32_t r = 0; r < kRows; ++r)
      for (uint32_t c = 0; c < kColumns; ++c) {
        const uint32_t v = r * kColumns + c;
        m.values.positions.push_back({float(c), 0, float(r) * 0.2f, 1});
        basePositions.push_back({float(c), 0, float(r) * 0.2f, 1});
        m.vertexIndex[0].push_back(v);
        // The last row and column start no cell, which leaves 49 x 99 = 4,851 quads, or 9,702
        // triangles.
        if (r + 1 < kRows && c + 1 < kColumns) {
          const uint16_t a = uint16_t(v), b = uint16_t(v + 1), d = uint16_t(v + kColumns), e = uint16_t(v + kColumns + 1);
          m.indices.insert(m.indices.end(), {a, b, e, a, e, d});
        }
      }
    source.files[u"grid.zms"] = kit::WriteMesh(m);

    kit::SkeletonDesc s;
    s.bones.resize(kBones);
    kit::SkeletonAnimationDesc bend;
    for (uint32_t b = 0; b < kBones; ++b) {
      // Bone 0 gets parent -1 and is the root; every other bone hangs from the one before it. Each
      // rests one unit along z from its parent, so bone b stands at z = b, matching the bind
      // positions below.
      s.bones[b].parent = int32_t(b) - 1;
      s.bones[b].rest = {0, 0, 1, 1};
      kit::BoneTrackDesc t;
      t.times = {0.0f, 1.0f};
      // Rotations are stored w first. The second is cos 0.1 and sin 0.1, a turn of 0.2 radians
      // about x, and since each bone has it the chain curls.
      t.rotations = {{1, 0, 0, 0}, {0.9950042f, 0.0998334f, 0, 0}};
      bend.tracks.push_back(t);
    }
    s.animations = {bend};
    source.files[u"chain.zsk"] = kit::WriteSkeleton(s);

    for (uint32_t i = 0; i < kPositions; ++i) {
      weightDesc.ranges.push_back({int32_t(i * kInfluences), int32_t(kInfluences)});
      for (uint32_t k = 0; k < kInfluences; ++k)
        weightDesc.pairs.push_back({int32_t((i / kColumns / 5 + k) % kBones), 0.25f});
    }
    for (uint32_t b = 0; b < kBones; ++b) weightDesc.bindPositions.push_back({0, 0, float(b), 1});
    source.files[u"grid.zwt"] = kit::WriteWeights(weightDesc);

    meshes.Init(0x112, kPositions);
    meshes.SetSource(&source);
    meshes.SetDrawTarget(&target);
    skeletons.Setup(200);
    skeletons.SetSource(&source);
    weightsCache.SetSource(&source);
    // The caches must have their source by now, since these calls load by path. A failure ends the
    // program, as no benchmark here can run without the scene.
    if (!mesh.Init(u"grid.zms", &meshes) || !skeleton.Acquire(u"chain.zsk", &skeletons) ||
        !weights.Acquire(u"grid.zwt", &weightsCache))
      std::abort();
    mesh.BindSkeleton(&skeleton, &weights, true);
    skeleton.StartTimelines(0, true);
    // The pose is set once and the benchmarks do not call Update again, so every iteration works
    // from the same bend.
    skeleton.Update(400, false);
  }
};

Scene& GetScene() {
  static Scene scene;
  return scene;
}

void Count(benchmark::State& state) {
  // The cast comes first so that the whole product is computed in 64 bits. Each iteration counts
  // 5,000 x 4 = 20,000 items in all three benchmarks, which makes their rates comparable.
  state.SetItemsProcessed(int64_t(state.iterations()) * kPositions * kInfluences);
  state.counters["positions"] = kPositions;
  state.counters["influences"] = kInfluences;
}

void BM_SkinnedMeshRefill(benchmark::State& state) {
  Scene& s = GetScene();
  Z_Matrix world;
  world.Identity();
  for (auto _ : state) {
    s.mesh.Draw(world, nullptr, 1.0f, 0, true);
    // Reads the first dynamic buffer the target made, so one must exist by the end of the first
    // Draw.
    benchmark::DoNotOptimize(s.target.buffers[0].data());
  }
  Count(state);
}
BENCHMARK(BM_SkinnedMeshRefill);

void BM_SkinnedMeshComputePositions(benchmark::State& state) {
  Scene& s = GetScene();
  // Allocated once, outside the loop, with room for one vector per position.
  std::vector<Z_Vector> out(kPositions);
  for (auto _ : state) {
    s.mesh.ComputePositions(out.data());
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}
BENCHMARK(BM_SkinnedMeshComputePositions);

// The same sums over flat arrays: no scatter, no checks.
void BM_PlainLoop(benchmark::State& state) {
  Scene& s = GetScene();
  std::vector<float> out(size_t(kPositions) * 3);
  const Z_Matrix* m = s.skeleton.GetBoneMatrices();
  const auto& pairs = s.weightDesc.pairs;
  const auto& bind = s.weightDesc.bindPositions;
  for (auto _ : state) {
    for (uint32_t i = 0; i < kPositions; ++i) {
      const Z_Vector& p = s.basePositions[i];
      float x = 0, y = 0, z = 0;
      for (uint32_t k = 0; k < kInfluences; ++k) {
        // The flat index works only because each position has exactly kInfluences pairs, stored in
        // position order.
        const auto& pr = pairs[i * kInfluences + k];
        const Z_Matrix& b = m[pr.first];
        // Taking off the bind position makes the point relative to the bone; the matrix then turns
        // it and adds its translation from row 3. For z 7.4 and bone 7, d.z is 0.4, and a bone
        // moved to z 7 without turning would give 7.4 back.
        const Z_Vector d{p.x - bind[size_t(pr.first)].x, p.y - bind[size_t(pr.first)].y,
                         p.z - bind[size_t(pr.first)].z, 1};
        x = x + pr.second * (d.x * b.m[0][0] + d.y * b.m[1][0] + d.z * b.m[2][0] + b.m[3][0]);
        y = y + pr.second * (d.x * b.m[0][1] + d.y * b.m[1][1] + d.z * b.m[2][1] + b.m[3][1]);
        z = z + pr.second * (d.x * b.m[0][2] + d.y * b.m[1][2] + d.z * b.m[2][2] + b.m[3][2]);
      }
      out[3 * i] = x;
      out[3 * i + 1] = y;
      out[3 * i + 2] = z;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Count(state);
}
BENCHMARK(BM_PlainLoop);

}  // namespace
