/*
 * Round-trip and failure tests for mesh loading: each test describes a mesh, has the kit turn it
 * into file bytes, loads those bytes through Load and checks what Z_Mesh then reports. AnimatedBox
 * supplies the common starting mesh, while the neighbour test builds its own small one to control
 * which vertices share a position. The corruption test damages that common mesh either in its
 * description or in the written bytes, then expects a matching error text and an empty mesh.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "foundation/Z_ByteWriter.h"
#include "render/Z_Mesh.h"
#include "tools/kit/KitModelFiles.h"

namespace {

// A box with an animation that replaces positions at key 0 and moves them
// per key, and animates texture set 0 per key.
kit::MeshDesc AnimatedBox(float version) {
  // Centre z 1 and half extent 1 put the box between z 0 and z 2. The bounds and key checks in the
  // version test depend on these numbers.
  kit::MeshDesc d = kit::MakeBoxMesh({0, 0, 1, 1}, {1, 1, 1, 0}, 0xFF336699u);
  d.version = version;
  kit::MeshAnimationDesc a;
  a.name = u"bob";
  a.flags = Z_Mesh::kKeyPositions | Z_Mesh::kReplacePositions | Z_Mesh::kKeySets;
  a.duration = 2.0f;
  a.times = {0.0f, 0.5f, 1.0f};
  a.replacement.positions = d.values.positions;
  for (auto& p : a.replacement.positions) p.z += 0.5f;
  // Starts at 1 because key 0 takes its positions from the replacement array, so three key times
  // need only two key entries.
  for (int k = 1; k < 3; ++k) {
    kit::MeshArrays key;
    key.positions = d.values.positions;
    for (auto& p : key.positions) p.z += float(k);
    // Eight floats make four 2-D values, the number the box stores for set 0, not one per vertex.
    key.sets[0] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    a.keys.push_back(key);
  }
  // The default entry in slot 0 is the still animation, so "bob" is always animation 1.
  d.animations = {kit::MeshAnimationDesc{}, a};
  d.triangleValues.assign(12, 7);
  return d;
}

// A cap of 0 does not limit the vertex count: the 8-vertex box loads with it but fails with a cap
// of 7.
bool Load(Z_Mesh& m, const std::vector<uint8_t>& bytes, uint32_t fvf = 0, uint32_t cap = 0) {
  return m.LoadFromMemory(bytes.data(), bytes.size(), fvf, cap);
}

TEST(MeshFile, EveryVersionReadsBackWhatWasWritten) {
  for (float version : {1.0f, 1.1f, 1.5f, 2.0f}) {
    SCOPED_TRACE(version);
    const kit::MeshDesc d = AnimatedBox(version);
    Z_Mesh m;
    // A failed ASSERT leaves the whole test, so the remaining versions are not tried after it.
    ASSERT_TRUE(Load(m, kit::WriteMesh(d))) << m.LastError();
    EXPECT_EQ(m.GetName(), u"box");
    EXPECT_EQ(m.GetVertexCount(), 8u);
    EXPECT_EQ(m.GetTriangleCount(), 12u);
    EXPECT_EQ(m.GetAnimationCount(), 2u);
    EXPECT_EQ(m.GetSetCount(), 1u);
    EXPECT_EQ(m.GetSetDimension(0), 2u);
    EXPECT_EQ(m.GetValueCount(Z_Mesh::kPositions), 8u);
    EXPECT_EQ(m.GetValueCount(Z_Mesh::kSpecular), 0u);
    EXPECT_EQ(m.GetDiffuse()[0], 0xFF336699u);
    EXPECT_EQ(m.GetIndices(), std::vector<uint16_t>(d.indices.begin(), d.indices.end()));
    // Four stored set values go to two vertices each, which accounts for all 8 vertices.
    EXPECT_EQ(m.GetScatterCounts(Z_Mesh::kSet0), (std::vector<uint32_t>{2, 2, 2, 2}));

    const Z_MeshAnimation* a = m.GetAnimation(1);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->keyCount, 3u);
    EXPECT_FLOAT_EQ(a->duration, 2.0f);
    // Per-key counts: from the file's values section below 2.0, the record's own from 2.0.
    EXPECT_EQ(a->counts[Z_Mesh::kPositions], 8u);
    // Captured by reference below, so after each call it holds the value count of the stream
    // fetched last.
    uint32_t n = 0;
    auto z = [&](uint32_t key) {
      return static_cast<const Z_Vector*>(m.GetStreamData(1, key, Z_Mesh::kPositions, n))[0].z;
    };
    EXPECT_FLOAT_EQ(z(0), 0.5f);  // replacement at key 0
    EXPECT_FLOAT_EQ(z(2), 2.0f);  // key 2's own array
    EXPECT_EQ(n, 8u);
    // The still animation shows the mesh's values.
    EXPECT_FLOAT_EQ(static_cast<const Z_Vector*>(m.GetStreamData(0, 1, Z_Mesh::kPositions, n))[0].z, 0.0f);

    // Triangle values from 1.1 build the triangle records.
    EXPECT_EQ(m.HasTriangleValues(), version >= 1.1f);
    EXPECT_EQ(m.GetTriangles().size(), version >= 1.1f ? 12u : 0u);

    Z_Vector lo, hi;
    // The bounds span the mesh's own values and the animation keys: the low side comes from the
    // unmoved box, the high side from key 2.
    m.GetBounds(lo, hi);
    EXPECT_FLOAT_EQ(lo.z, 0.0f);
    EXPECT_FLOAT_EQ(hi.z, 4.0f);  // key 2 lifts the top to 2 + 2
  }
}

TEST(MeshFile, TriangleValueFlagZeroBuildsNoRecords) {
  kit::MeshDesc d = AnimatedBox(1.1f);
  // The same mesh with its values present does build 12 records at version 1.1, so the empty
  // result comes from this line and not from the version.
  d.triangleValues.clear();
  Z_Mesh m;
  ASSERT_TRUE(Load(m, kit::WriteMesh(d)));
  EXPECT_TRUE(m.GetTriangles().empty());
}

TEST(MeshFile, NeighboursJoinThroughPositionIndexes) {
  // Two triangles share the edge 1-2 through different vertex numbers that
  // point at the same positions; a third shares an edge in the same direction.
  kit::MeshDesc d;
  d.vertexCount = 7;
  d.values.positions = {{0, 0, 0, 1}, {1, 0, 0, 1}, {0, 1, 0, 1}, {1, 1, 0, 1}, {2, 2, 0, 1}};
  // Vertices 2 and 3 share position 2, and vertices 1 and 4 share position 1. Triangle 1, written
  // as 3,4,5, therefore has the position corners 2,1,3.
  d.vertexIndex[0] = {0, 1, 2, 2, 1, 3, 4};
  d.indices = {0, 1, 2, 3, 4, 5, 0, 1, 6};
  Z_Mesh m;
  ASSERT_TRUE(Load(m, kit::WriteMesh(d)));
  // Without triangle values in the file, the records have to be requested before neighbours can be
  // read.
  m.BuildTriangles();
  const auto& t = m.GetTriangles();
  ASSERT_EQ(t.size(), 3u);
  EXPECT_EQ(t[1].neighbours[0], 0);  // edge 2->1 of triangle 1 meets edge 1->2 of triangle 0
  EXPECT_EQ(t[0].neighbours[1], 1);
  EXPECT_EQ(t[0].neighbourCount, 1);
  EXPECT_EQ(t[2].neighbourCount, 0);  // 0->1 again: same direction, no neighbour
  EXPECT_NEAR(t[0].centroid.x, 1.0f / 3.0f, 1e-6);
}

TEST(MeshFile, BuffersFollowTheFormatAndTheAnimations) {
  const uint32_t fvf = 0x2 | 0x10 | 0x40 | 0x80 | 0x100;  // position, normal, diffuse, specular, one 2-D set
  Z_Mesh still;
  ASSERT_TRUE(Load(still, kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0xFFFFFFFFu)), fvf));
  EXPECT_EQ(still.GetBufferMask(), (1u << Z_Mesh::kPositions) | (1u << Z_Mesh::kNormals) |
                                       (1u << Z_Mesh::kDiffuse) | (1u << Z_Mesh::kSpecular) |
                                       (1u << Z_Mesh::kSet0) | (1u << Z_Mesh::kIndexBuffer));
  // A stream without values fills its buffer with zeros.
  std::vector<uint8_t> bytes;
  // The box has no specular values, yet the format asks for them, so the buffer still gets 4 bytes
  // for each of the 8 vertices.
  ASSERT_TRUE(still.BuildBufferBytes(Z_Mesh::kSpecular, fvf, bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>(8 * 4, 0));
  // Values are scattered to their vertices.
  ASSERT_TRUE(still.BuildBufferBytes(Z_Mesh::kDiffuse, fvf, bytes));
  EXPECT_EQ(bytes, std::vector<uint8_t>(8 * 4, 0xFF));
  ASSERT_TRUE(still.BuildBufferBytes(Z_Mesh::kPositions, fvf, bytes));
  // A position takes three floats in the buffer, 12 bytes, so the x of vertex 7 starts at byte 84.
  ASSERT_EQ(bytes.size(), 8u * 12);
  float x7;
  std::memcpy(&x7, &bytes[7 * 12], 4);
  EXPECT_FLOAT_EQ(x7, 1.0f);

  // Positions and texture sets animated per key get no buffers.
  Z_Mesh animated;
  ASSERT_TRUE(Load(animated, kit::WriteMesh(AnimatedBox(2.0f)), fvf));
  EXPECT_FALSE(animated.GetBufferMask() & (1u << Z_Mesh::kPositions));
  EXPECT_FALSE(animated.GetBufferMask() & (1u << Z_Mesh::kSet0));
  // Normals are not animated here, so they keep their buffer and show that the exclusion works per
  // stream.
  EXPECT_TRUE(animated.GetBufferMask() & (1u << Z_Mesh::kNormals));
}

// One damaged file. Each case sets either edit, which changes the description before writing, or
// patch, which changes the finished bytes; reason is a fragment that the error text must contain.
struct CorruptCase {
  const char* name;
  std::function<void(kit::MeshDesc&)> edit;
  std::function<void(std::vector<uint8_t>&)> patch;
  const char* reason;
};

// Stores v with the lowest byte first: 9 becomes 9, 0, 0, 0. The caller must leave at least four
// bytes from at onwards.
void PatchU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
}

TEST(MeshFile, CorruptFilesFailCleanly) {
  // Several bad values sit just past a limit: vertex index 8 with 8 vertices, value index 4 with 4
  // set values, a scatter count of 9 for 8 vertices.
  const CorruptCase cases[] = {
      {"wrong tag", nullptr, [](auto& b) { b[4] = 'X'; }, "not a 0ZMS"},
      {"no animations", nullptr, [](auto& b) { PatchU32(b, 12, 0); }, "no animation"},
      {"no triangles", nullptr, [](auto& b) { PatchU32(b, 16, 0); }, "no triangles"},
      {"no vertices", nullptr, [](auto& b) { PatchU32(b, 20, 0); }, "no vertices"},
      {"nine sets", nullptr, [](auto& b) { PatchU32(b, 28, 9); }, "more than 8"},
      {"huge triangle count", nullptr, [](auto& b) { PatchU32(b, 16, 0x7FFFFFFF); }, "short"},
      {"triangle index", [](auto& d) { d.indices[4] = 8; }, nullptr, "triangle vertex index"},
      {"value index", [](auto& d) { d.vertexIndex[Z_Mesh::kSet0][3] = 4; }, nullptr, "vertex value index"},
      {"scatter counts", [](auto& d) { d.scatterCounts[Z_Mesh::kDiffuse] = {9}; d.scatterList[Z_Mesh::kDiffuse] = {0, 1, 2, 3, 4, 5, 6, 7}; },
       nullptr, "scatter counts"},
      {"scatter list", [](auto& d) { d.scatterCounts[Z_Mesh::kDiffuse] = {8}; d.scatterList[Z_Mesh::kDiffuse] = {0, 1, 2, 3, 4, 5, 6, 800}; },
       nullptr, "scatter list"},
      {"key times past 1", [](auto& d) { d.animations[1].times = {0.0f, 0.5f, 1.5f}; }, nullptr, "key times"},
      {"key times descending", [](auto& d) { d.animations[1].times = {0.0f, 0.7f, 0.5f}; }, nullptr, "key times"},
      {"short animation array", [](auto& d) { for (auto& k : d.animations[1].keys) k.positions.resize(3); d.animations[1].replacement.positions.resize(3); },
       nullptr, "shorter than its stream"},
      {"animation without keys", [](auto& d) { d.animations[1].times.clear(); }, nullptr, "no keys"},
      {"set dimension 0", [](auto& d) { d.setDims = {0}; }, nullptr, "dimension"},
      {"cut short", nullptr, [](auto& b) { b.erase(b.end() - 3, b.end()); }, "short"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kit::MeshDesc d = AnimatedBox(2.0f);
    // An empty std::function throws when called, so both steps are tested first. The edit has to
    // come before WriteMesh and the patch after it.
    if (c.edit) c.edit(d);
    std::vector<uint8_t> bytes = kit::WriteMesh(d);
    if (c.patch) c.patch(bytes);
    Z_Mesh m;
    EXPECT_FALSE(Load(m, bytes));
    // Checking the reason makes sure the load failed at the intended check and not at some earlier
    // one.
    EXPECT_NE(m.LastError().find(c.reason), std::string::npos) << m.LastError();
    EXPECT_FALSE(m.IsLoaded());
    // A failed load must not leave counts behind, even when the header it came from held valid
    // ones.
    EXPECT_EQ(m.GetVertexCount(), 0u);
  }
}

TEST(MeshFile, VertexCountAboveTheStagingCapacityFails) {
  const auto bytes = kit::WriteMesh(kit::MakeBoxMesh({0, 0, 0, 1}, {1, 1, 1, 0}, 0));
  Z_Mesh m;
  EXPECT_FALSE(Load(m, bytes, 0, 7));
  EXPECT_NE(m.LastError().find("staging"), std::string::npos);
  // The limit is inclusive, so 8 vertices fit a capacity of 8. Reusing m also shows that a failed
  // load does not block a later one.
  EXPECT_TRUE(Load(m, bytes, 0, 8));
}

}  // namespace
