/*
 * Checks how a skinned mesh fills, shares, overrides and releases its vertex streams, against a
 * draw target that records buffers, locks and draws. The fixture serves mesh, skeleton and weight
 * files from memory through three caches, and Bind joins them into one posed mesh. A typical test
 * starts the timelines, updates the skeleton to a time and draws with refill, then compares the
 * recorded bytes with positions worked out again from the bone matrices. The remaining tests cover
 * frozen poses, a mesh that needs no buffers, and positions animated by keys instead of bones.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <map>

#include "foundation/Z_Matrix.h"
#include "foundation/Z_Vector.h"
#include "render/Z_Material.h"
#include "render/Z_MeshCache.h"
#include "render/Z_MeshDrawTarget.h"
#include "render/Z_SkeletonCache.h"
#include "render/Z_SkeletonInstance.h"
#include "render/Z_SkinWeightsCache.h"
#include "render/Z_SkinWeightsRef.h"
#include "render/Z_SkinnedMesh.h"
#include "render/Z_VertexFormat.h"
#include "tests/render/RecordingDrawTarget.h"
#include "tests/render/TwoBoneModel.h"

namespace {

// The code is a sum of parts: 0x2 position, 0x10 normal, 0x40 diffuse and 0x100 for one coordinate
// set. The override test expects the last two again as the formats of single buffers.
constexpr uint32_t kFormat = 0x152;  // position, normal, diffuse, one 2-float set

// Four distinct positions over five vertices (vertex 4 shares position 1):
// one bone, one influence with a weight that must be ignored, two weighted
// influences, and none.
kit::MeshDesc SkinnedQuad() {
  kit::MeshDesc d;
  d.flags = 0x1;
  d.setDims = {2};
  d.vertexCount = 5;
  d.values.positions = {{0, 0, 0, 1}, {0, 2, 0, 1}, {1, 1, 0, 1}, {3, 3, 3, 1}};
  d.values.normals = {{0, 0, 1, 0}};
  d.values.diffuse = {0xFF102030};
  d.values.sets[0] = {0.25f, 0.75f};
  // Maps each vertex to its distinct position. The final 1 makes vertex 4 repeat position 1, so
  // code that mixes up vertex and position numbers shows up in the comparison.
  d.vertexIndex[0] = {0, 1, 2, 3, 1};
  d.vertexIndex[1] = {0, 0, 0, 0, 0};
  d.vertexIndex[2] = {0, 0, 0, 0, 0};
  d.vertexIndex[4] = {0, 0, 0, 0, 0};
  d.indices = {0, 1, 2, 2, 3, 4};
  return d;
}

kit::WeightsDesc QuadWeights() {
  kit::WeightsDesc w;
  // Each range is a first pair and a count for one distinct position, and each pair is a bone and
  // a weight. Position 2 has {2, 2}, so it takes pairs 2 and 3: bone 0 at 0.25 and bone 1 at 0.75.
  // Position 3 has a count of 0.
  w.ranges = {{0, 1}, {1, 1}, {2, 2}, {4, 0}};
  w.pairs = {{0, 1.0f}, {1, 0.5f}, {0, 0.25f}, {1, 0.75f}};
  // One bind position per bone; the second equals the rest offset of the arm in the two-bone
  // skeleton and must stay in step with it.
  w.bindPositions = {{0, 0, 0, 1}, {0, 1, 0, 1}};
  return w;
}

// The reference: p - bind, through the bone matrix as a row vector, weighted.
void Reference(const Z_Vector& p, const Z_Vector& bind, const Z_Matrix& m, float w, float out[3]) {
  const float x = p.x - bind.x, y = p.y - bind.y, z = p.z - bind.z;
  // Adds to out rather than setting it, so the caller zeroes out once and then calls this for each
  // influence. Row 3 of the matrix is the translation, which is scaled by the weight as well.
  for (int c = 0; c < 3; ++c) out[c] += w * (x * m.m[0][c] + y * m.m[1][c] + z * m.m[2][c] + m.m[3][c]);
}

class SkinnedMeshTest : public ::testing::Test {
 protected:
  void SetUp() override {
    src.paths[u"quad.zms"] = kit::WriteMesh(SkinnedQuad());
    src.paths[u"box.zms"] = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFF00FF00));
    src.paths[u"two.zsk"] = kit::WriteSkeleton(twobone::Skeleton());
    src.paths[u"quad.zwt"] = kit::WriteWeights(QuadWeights());
    // The cache's format and the source come before any mesh is loaded; the draw target is where
    // the meshes' own buffers, locks and draws are recorded.
    meshes.Init(kFormat, 100);
    meshes.SetSource(&src);
    meshes.SetDrawTarget(&target);
    skeletons.Setup(200);
    skeletons.SetSource(&src);
    weightsCache.SetSource(&src);
    world.Identity();
  }

  // The mesh is handed pointers to the fixture's skeleton and weights, which outlive a mesh local
  // to a test. A failed ASSERT only leaves this helper; the calling test runs on.
  void Bind(Z_SkinnedMesh& m) {
    ASSERT_TRUE(m.Init(u"quad.zms", &meshes)) << meshes.LastError();
    ASSERT_TRUE(skeleton.Acquire(u"two.zsk", &skeletons));
    ASSERT_TRUE(weights.Acquire(u"quad.zwt", &weightsCache));
    m.BindSkeleton(&skeleton, &weights, true);
  }

  // Returns a view into the recorded bytes, not a copy, with vertex v starting at float 3 * v. The
  // mesh must own a position buffer, because at() throws for an unknown handle.
  const float* Positions(const Z_SkinnedMesh& m) {
    return reinterpret_cast<const float*>(target.buffers.at(m.GetOwnBuffer(Z_SkinnedMesh::kPositions)).bytes.data());
  }

  // Works from the skeleton's current bone matrices, so the skeleton must not be updated between
  // the fill being checked and this call.
  void ExpectSkinned(const float* pos) {
    const auto d = SkinnedQuad();
    const auto w = QuadWeights();
    // Repeats vertexIndex[0] of SkinnedQuad; change both together.
    const uint32_t vertexToPosition[5] = {0, 1, 2, 3, 1};
    for (uint32_t v = 0; v < 5; ++v) {
      const uint32_t i = vertexToPosition[v];
      float want[3] = {0, 0, 0};
      const auto range = w.ranges[i];
      for (int32_t k = 0; k < range.second; ++k) {
        const auto pair = w.pairs[size_t(range.first + k)];
        const auto& b = w.bindPositions[size_t(pair.first)];
        const auto& p = d.values.positions[i];
        // A lone influence counts fully whatever its stored weight: position 1 stores 0.5 but is
        // compared with 1.0. With no influences the loop does not run and the expected position
        // stays at the origin.
        Reference({p.x, p.y, p.z, 1}, {b.x, b.y, b.z, 1}, skeleton.GetBoneMatrix(uint32_t(pair.first)),
                  range.second == 1 ? 1.0f : pair.second, want);
      }
      for (int c = 0; c < 3; ++c) EXPECT_FLOAT_EQ(pos[3 * v + c], want[c]) << "vertex " << v << " axis " << c;
    }
  }

  // Members are destroyed in reverse order, so the skeleton and weights go before their caches,
  // and the caches before the source and target they were given.
  twobone::MemorySource src;
  RecordingDrawTarget target;
  Z_MeshCache meshes;
  Z_SkeletonCache skeletons;
  Z_SkinWeightsCache weightsCache;
  Z_SkeletonInstance skeleton;
  Z_SkinWeightsRef weights;
  Z_Matrix world;
  Z_Material material;
};

TEST_F(SkinnedMeshTest, SkinnedVerticesMatchTheReference) {
  Z_SkinnedMesh m;
  Bind(m);
  skeleton.StartTimelines(0, true);
  // The walk moves the root 2 units per 1-second cycle, so half a cycle gives x = 1.
  skeleton.Update(500, false);  // root at x = 1, arm turned 45 degrees
  m.Draw(world, &material, 1.5f, 0xFF808080, true);
  ExpectSkinned(Positions(m));
  const float* pos = Positions(m);
  // Vertex 1 rests at (0, 2) and the arm binds at (0, 1), leaving (0, 1). Turned by 45 degrees
  // that is (-kHalf, kHalf), and the arm now stands at (1, 1).
  EXPECT_NEAR(pos[3 * 1 + 0], 1.0f - twobone::kHalf, 1e-5f);  // (0, 1) from the arm's bind point, turned
  EXPECT_NEAR(pos[3 * 1 + 1], 1.0f + twobone::kHalf, 1e-5f);
  for (int c = 0; c < 3; ++c) EXPECT_EQ(pos[3 * 3 + c], 0.0f);  // no influences: the origin

  // The same positions without any buffer, one per distinct position.
  alignas(16) Z_Vector out[4];
  // The output is indexed by distinct position, so it needs four entries here, not five. Entry 2
  // can be compared with vertex 2 because that vertex uses position 2.
  m.ComputePositions(out);
  for (int c = 0; c < 3; ++c) EXPECT_EQ((&out[2].x)[c], pos[3 * 2 + c]);
  EXPECT_EQ(out[1].w, 1.0f);
  EXPECT_TRUE(target.AllUnlocked());
}

TEST_F(SkinnedMeshTest, DrawQueuesTheMeshWithItsStreams) {
  Z_SkinnedMesh m;
  Bind(m);
  // A skinned mesh shares every buffer of the mesh except the positions.
  EXPECT_NE(m.GetOwnBuffer(Z_SkinnedMesh::kPositions), 0u);
  // A zero handle means the slot has no buffer of its own, and the draw below then carries the
  // mesh's buffer for it.
  for (int s = 1; s < Z_SkinnedMesh::kSlotCount; ++s) EXPECT_EQ(m.GetOwnBuffer(s), 0u) << s;
  EXPECT_EQ(target.buffers.at(m.GetOwnBuffer(0)).stride, 12u);

  m.Draw(world, &material, 1.5f, 0xFF808080, false);
  ASSERT_EQ(target.draws.size(), 1u);
  const auto& d = target.draws.back();
  // Six indices make two triangles.
  EXPECT_EQ(d.primitives, 2u);
  EXPECT_EQ(d.type, 4u);
  EXPECT_EQ(d.material, &material);
  EXPECT_EQ(d.fogScale, 1.5f);
  EXPECT_EQ(d.textureFactor, 0xFF808080u);
  const Z_VertexFormat vf(kFormat);
  EXPECT_EQ(d.streams.streams[vf.positionElement], m.GetOwnBuffer(0));
  EXPECT_EQ(d.streams.streams[vf.normalElement], RecordingDrawTarget::MeshBuffer(Z_SkinnedMesh::kNormals));
  EXPECT_EQ(d.streams.streams[vf.diffuseElement], RecordingDrawTarget::MeshBuffer(Z_SkinnedMesh::kDiffuse));
  EXPECT_EQ(d.streams.streams[vf.texCoordElement[0]], RecordingDrawTarget::MeshBuffer(Z_SkinnedMesh::kSet0));
  // The entry just past the last element stays zero.
  EXPECT_EQ(d.streams.streams[vf.elementCount], 0u);
  EXPECT_EQ(target.lockCount, 0);  // no refill, no lock
}

TEST_F(SkinnedMeshTest, ColourAndTextureOverridesReplaceTheMeshStreams) {
  Z_SkinnedMesh m;
  Bind(m);
  const Z_VertexFormat vf(kFormat);
  EXPECT_EQ(m.GetDiffuseOverride(), nullptr);
  m.EnableDiffuseOverride();
  // Asking for a component the format lacks does nothing: the getter stays null and switching it
  // on returns false.
  m.EnableSpecularOverride();  // the format has no specular colour
  EXPECT_EQ(m.GetSpecularOverride(), nullptr);
  EXPECT_FALSE(m.SetSpecularOverrideOn(true));
  m.EnableTexCoordOverride(0);
  m.EnableTexCoordOverride(1);  // nor a second set
  EXPECT_EQ(m.GetTexCoordOverride(1), nullptr);
  const uint32_t diffuse = m.GetOwnBuffer(Z_SkinnedMesh::kDiffuse);
  const uint32_t set0 = m.GetOwnBuffer(Z_SkinnedMesh::kSet0);
  ASSERT_NE(diffuse, 0u);
  ASSERT_NE(set0, 0u);
  EXPECT_EQ(target.buffers.at(diffuse).fvf, 0x40u);
  EXPECT_EQ(target.buffers.at(set0).fvf, 0x100u);
  EXPECT_EQ(target.buffers.at(set0).stride, 8u);

  // Override arrays hold one entry per vertex, five here, although the mesh file stores a single
  // colour and a single coordinate pair.
  for (int v = 0; v < 5; ++v) {
    m.GetDiffuseOverride()[v] = 0x11223344u + uint32_t(v);
    m.GetTexCoordOverride(0)[2 * v] = float(v);
    m.GetTexCoordOverride(0)[2 * v + 1] = -float(v);
  }
  // Enabling creates the array and buffer but leaves the override off. The switch returns the
  // state before the call: false here, and true when it is turned off further down.
  EXPECT_FALSE(m.SetDiffuseOverrideOn(true));
  EXPECT_FALSE(m.SetTexCoordOverrideOn(0, true));
  // The refill copies the arrays into the override buffers. Vertex 4 then holds 0x11223344 + 4,
  // and vertex 3 has its coordinates at floats 6 and 7.
  m.Draw(world, nullptr, 1.0f, 0, true);
  auto& d = target.draws.back();
  EXPECT_EQ(d.streams.streams[vf.diffuseElement], diffuse);
  EXPECT_EQ(d.streams.streams[vf.texCoordElement[0]], set0);
  uint32_t colours[5];
  std::memcpy(colours, target.buffers.at(diffuse).bytes.data(), sizeof colours);
  EXPECT_EQ(colours[4], 0x11223348u);
  float uv[10];
  std::memcpy(uv, target.buffers.at(set0).bytes.data(), sizeof uv);
  EXPECT_EQ(uv[6], 3.0f);
  EXPECT_EQ(uv[7], -3.0f);

  // Off again: the mesh's buffer returns and the array stays.
  EXPECT_TRUE(m.SetDiffuseOverrideOn(false));
  m.Draw(world, nullptr, 1.0f, 0, true);
  EXPECT_EQ(target.draws.back().streams.streams[vf.diffuseElement], RecordingDrawTarget::MeshBuffer(Z_SkinnedMesh::kDiffuse));
  EXPECT_NE(m.GetDiffuseOverride(), nullptr);
}

TEST_F(SkinnedMeshTest, FrozenPoseNoLongerFollowsTheBones) {
  Z_SkinnedMesh m;
  Bind(m);
  skeleton.StartTimelines(0, true);
  skeleton.Update(250, false);
  // Freezing writes the current pose into the buffer by itself; no Draw has come before it.
  m.FreezePose();
  EXPECT_TRUE(m.IsPoseFrozen());
  EXPECT_FALSE(m.SkinningApplies());
  // Copies the 15 floats of five vertices, since Positions only gives a view that a later write
  // would change.
  std::vector<float> frozen(Positions(m), Positions(m) + 15);
  ExpectSkinned(frozen.data());

  skeleton.Update(750, false);
  // Counted after FreezePose, so only locks made by the following Draw would show, even though
  // that Draw asks for a refill.
  const int locks = target.lockCount;
  m.Draw(world, nullptr, 1.0f, 0, true);
  EXPECT_EQ(target.lockCount, locks);  // nothing rewritten
  EXPECT_EQ(std::vector<float>(Positions(m), Positions(m) + 15), frozen);
  // The positions asked for directly still follow the live pose.
  alignas(16) Z_Vector out[4];
  m.ComputePositions(out);
  // Entry 1 and float 3 are both the x of position 1, which vertex 1 uses.
  EXPECT_NE(out[1].x, frozen[3]);
}

TEST_F(SkinnedMeshTest, StaticUnskinnedMeshGetsNoBuffersAndWritesNothing) {
  Z_SkinnedMesh m;
  ASSERT_TRUE(m.Init(u"box.zms", &meshes));
  // With neither skeleton nor animation nothing changes per instance, so every slot is shared and
  // a requested refill locks nothing.
  for (int s = 0; s < Z_SkinnedMesh::kSlotCount; ++s) EXPECT_EQ(m.GetOwnBuffer(s), 0u);
  EXPECT_TRUE(target.buffers.empty());
  m.Draw(world, nullptr, 1.0f, 0, true);
  EXPECT_EQ(target.lockCount, 0);
  EXPECT_EQ(target.draws.back().streams.streams[0], RecordingDrawTarget::MeshBuffer(Z_SkinnedMesh::kPositions));

  Z_SkinnedMesh missing;
  // The source has no such path, so the load fails and the mesh stays uninitialised.
  EXPECT_FALSE(missing.Init(u"none.zms", &meshes));
  EXPECT_FALSE(missing.IsInitialised());
}

TEST_F(SkinnedMeshTest, ReleaseReturnsBuffersAndTheMesh) {
  {
    Z_SkinnedMesh m;
    Bind(m);
    m.EnableDiffuseOverride();
    // One buffer is for the positions and one for the diffuse override.
    EXPECT_EQ(target.buffers.size(), 2u);
    EXPECT_EQ(meshes.GetUseCount(m.GetMesh()), 1);
  }
  // Leaving the block destroyed the mesh, which released its buffers and its use of the shared
  // mesh. The cache keeps the entry with a use count of 0.
  EXPECT_TRUE(target.buffers.empty());
  EXPECT_EQ(meshes.Entries().front().useCount, 0);
}

// A vertex-animated mesh: positions replaced per key and interpolated; the
// keep-position flag keeps the phase across a switch.
TEST_F(SkinnedMeshTest, PerKeyPositionsInterpolateBetweenKeys) {
  kit::MeshDesc d = kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFF00FF00);
  d.flags = 0x2;
  kit::MeshAnimationDesc moving;
  moving.flags = 0x1 | 0x100 | 0x10000;  // per-key positions, interpolated, key-0 replacement
  moving.duration = 1.0f;
  moving.times = {0.0f, 1.0f};
  // The replacement arrays serve as key 0, so only key 1 is listed in keys; it moves every corner
  // by 4 along x.
  moving.replacement.positions = d.values.positions;
  kit::MeshArrays key1;
  for (auto p : d.values.positions) key1.positions.push_back({p.x + 4, p.y, p.z, 1});
  moving.keys = {key1};
  kit::MeshAnimationDesc other = moving;
  d.animations = {moving, other};
  src.paths[u"moving.zms"] = kit::WriteMesh(d);

  Z_SkinnedMesh m;
  ASSERT_TRUE(m.Init(u"moving.zms", &meshes)) << meshes.LastError();
  ASSERT_NE(m.GetOwnBuffer(Z_SkinnedMesh::kPositions), 0u);
  m.StartTimelines(0, true);
  // The argument is a point in time, not a step: 250 gives a quarter of the 1-second animation, an
  // offset of 1, and 500 then gives an offset of 2.
  m.AdvanceTimelines(250);
  m.Draw(world, nullptr, 1.0f, 0, true);
  EXPECT_FLOAT_EQ(Positions(m)[0], -1.0f + 1.0f);  // a quarter of the way to +4
  EXPECT_FLOAT_EQ(Positions(m)[3 * 7], 1.0f + 1.0f);
  m.AdvanceTimelines(500);
  m.FillStreams();  // on its own: written, and every lock released
  EXPECT_FLOAT_EQ(Positions(m)[0], -1.0f + 2.0f);
  EXPECT_TRUE(target.AllUnlocked());

  // The second animation keeps the running phase: at 500 it starts at 0.5.
  Z_Mesh* shared = meshes.Acquire(u"moving.zms");
  ASSERT_EQ(shared, m.GetMesh());
  // The flag is set on the cached animation itself, which m shares, so m sees it. The extra use
  // taken by Acquire is returned straight after.
  const_cast<Z_MeshAnimation*>(shared->GetAnimation(1))->flag = 1;
  meshes.Release(shared);
  m.SetAnimation(1, 500, 0.0f, true);
  EXPECT_FLOAT_EQ(m.GetKeyTimeline().position, 0.5f);
}

}  // namespace
