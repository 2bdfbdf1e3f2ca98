/*
 * Checks how a packed format code turns into a vertex layout, and how values are then written into
 * raw vertex memory through that layout. The first tests build layouts from codes and compare the
 * stride, the element list and the component offsets, including what a second code leaves behind
 * in a reused object. The later ones fill a byte buffer with a marker value, call the writers with
 * a vertex number, and read the bytes back. Bytes that still hold the marker prove that a writer
 * touched nothing else.
 */
#include "render/Z_VertexFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "foundation/Z_Vector.h"

namespace {

// One code with the layout expected of it. The stride is in bytes; entries lists the code's bits
// split by component, in vertex order. Each texture set has its own entry with its size bits moved
// down to bit 16, so 0x270302 gives 0x30100, 0x10100 and 0x20100.
struct LayoutCase {
  uint32_t code;
  uint32_t stride;
  std::vector<uint32_t> entries;
};

TEST(Z_VertexFormat, StrideAndElementListForFormatCodes) {
  const LayoutCase cases[] = {
      {0x000, 0, {}},
      {0x002, 12, {0x2}},
      {0x004, 16, {0x4}},                          // transformed position
      {0x142, 24, {0x2, 0x40, 0x100}},             // position, diffuse, one 2-float set
      {0x1108, 28, {0x1008, 0x100}},               // two weights, the last as byte indexes
      {0x00E, 32, {0xE}},                          // five weights
      {0x4002, 0, {}},                             // not a position kind
      {0x2D2, 48, {0x2, 0x10, 0x40, 0x80, 0x100, 0x100}},
      // Sets of 1, 3 and 4 floats: size bits 3, 1, 2 at bits 16, 18, 20.
      {0x270302, 12 + 4 + 12 + 16, {0x2, 0x30100, 0x10100, 0x20100}},
      {0x0A2, 20, {0x2, 0x20, 0x80}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << "code 0x" << c.code);
    Z_VertexFormat f(c.code);
    // The code is kept even when it yields no layout, as 0x4002 does with stride 0.
    EXPECT_EQ(f.format, c.code);
    EXPECT_EQ(f.stride, c.stride);
    // The count must match before the loop indexes the elements; a mismatch ends the whole test,
    // later cases included.
    ASSERT_EQ(f.elementCount, c.entries.size());
    for (size_t i = 0; i < c.entries.size(); ++i) EXPECT_EQ(f.elements[i], c.entries[i]) << "entry " << i;
  }
}

TEST(Z_VertexFormat, ComponentOffsets) {
  Z_VertexFormat a(0x142);
  EXPECT_EQ(a.positionElement, 0);
  EXPECT_EQ(a.diffuseOffset, 12);
  EXPECT_EQ(a.diffuseElement, 1);
  EXPECT_EQ(a.texCoordOffset[0], 16);
  EXPECT_EQ(a.GetTexCoordSize(0), 8);
  EXPECT_EQ(a.GetTexCoordFormat(0), 0x100u);
  EXPECT_TRUE(a.HasTexCoordSet(0));
  EXPECT_FALSE(a.HasTexCoordSet(1));
  EXPECT_EQ(a.GetTexCoordFormat(1), 0u);
  EXPECT_EQ(a.normalElement, -1);

  Z_VertexFormat b(0x1108);
  EXPECT_EQ(b.weightElement[0], 0);
  EXPECT_EQ(b.weightOffset[0], 12);
  EXPECT_EQ(b.weightElement[1], -1);  // became the blend indexes
  // The indexes lie inside the position element: position takes bytes 0 to 11, the one remaining
  // weight 12 to 15, the indexes 16 to 19, so set 0 starts at 20.
  EXPECT_EQ(b.blendIndexElement, 0);
  EXPECT_EQ(b.blendIndexOffset, 16);
  EXPECT_EQ(b.texCoordOffset[0], 20);

  Z_VertexFormat c(0x2D2);
  EXPECT_EQ(c.normalOffset[0], 12);
  EXPECT_EQ(c.normalOffset[1], 16);
  EXPECT_EQ(c.normalOffset[2], 20);
  EXPECT_EQ(c.diffuseOffset, 24);
  EXPECT_EQ(c.specularOffset, 28);
  EXPECT_EQ(c.texCoordOffset[1], 40);

  Z_VertexFormat d(0x270302);
  EXPECT_EQ(d.GetTexCoordSize(0), 4);
  EXPECT_EQ(d.GetTexCoordSize(1), 12);
  EXPECT_EQ(d.GetTexCoordSize(2), 16);
  EXPECT_EQ(d.GetTexCoordFormat(0), 0x30100u);
  EXPECT_EQ(d.GetTexCoordFormat(2), 0x20100u);
}

TEST(Z_VertexFormat, SetFormatStartsFromAReset) {
  Z_VertexFormat f(0x2D2);
  f.SetFormat(0x002);
  EXPECT_EQ(f.stride, 12u);
  EXPECT_EQ(f.elementCount, 1u);
  EXPECT_EQ(f.normalElement, -1);
  EXPECT_EQ(f.texCoordElement[0], -1);
  // An absent component has offset 0, which is also where the vertex starts. Only the element
  // index of -1 tells that it is missing.
  EXPECT_EQ(f.diffuseOffset, 0);
  Z_VertexFormat empty;
  EXPECT_EQ(empty.positionElement, -1);
  EXPECT_EQ(empty.stride, 0u);
}

}  // namespace

TEST(Z_VertexFormat, WritersPutEachValueAtItsComponentOfTheVertex) {
  // Position, normal, diffuse, specular, set 0 of 2 floats, set 1 of 3:
  // stride 12 + 12 + 4 + 4 + 8 + 12 = 52.
  const Z_VertexFormat f(0x2 | 0x10 | 0x40 | 0x80 | 0x200 | (1u << 18));
  ASSERT_EQ(f.stride, 52u);
  std::vector<uint8_t> buffer(f.stride * 3, 0xAB);
  // Copying the bytes out avoids reading a float through a byte pointer of unknown alignment.
  auto at = [&](uint32_t vertex, uint32_t offset) {
    float v;
    std::memcpy(&v, buffer.data() + vertex * f.stride + offset, 4);
    return v;
  };
  auto word = [&](uint32_t vertex, uint32_t offset) {
    uint32_t v;
    std::memcpy(&v, buffer.data() + vertex * f.stride + offset, 4);
    return v;
  };
  f.SetPosition(buffer.data(), 1, Z_Vector{1, 2, 3, 1});
  f.SetPositionY(buffer.data(), 2, 7.0f);
  f.SetNormal(buffer.data(), 1, Z_Vector{0, 0, 1, 0});
  f.SetNormalX(buffer.data(), 2, 0.5f);
  f.SetDiffuse(buffer.data(), 1, 0xFF102030u);
  f.SetSpecular(buffer.data(), 1, 0x80405060u);
  const float uv[2] = {0.25f, 0.75f};
  f.SetTexCoord(buffer.data(), 1, 0, uv);
  // Set 1 starts at 40, after the 8 bytes of set 0, so its third float is at 48, byte 100 of the
  // buffer.
  f.SetTexCoordW(buffer.data(), 1, 1, 9.0f);
  struct Case {
    uint32_t vertex, offset;
    float value;
  } floats[] = {
      {1, 0, 1}, {1, 4, 2}, {1, 8, 3},                  // position
      {2, 4, 7},                                        // one coordinate of it
      {1, 12, 0}, {1, 16, 0}, {1, 20, 1}, {2, 12, 0.5f},  // normal
      {1, 32, 0.25f}, {1, 36, 0.75f},                   // set 0
      {1, 48, 9.0f},                                    // third float of set 1
  };
  // Exact comparison is right here, since the values are stored and read back without arithmetic.
  for (const Case& c : floats) EXPECT_EQ(at(c.vertex, c.offset), c.value) << c.vertex << "@" << c.offset;
  EXPECT_EQ(word(1, 24), 0xFF102030u);
  EXPECT_EQ(word(1, 28), 0x80405060u);
  // Vertex 0 and the bytes not addressed stay as they were.
  for (uint32_t i = 0; i < f.stride; ++i) EXPECT_EQ(buffer[i], 0xAB) << i;
  EXPECT_EQ(word(2, 0), 0xABABABABu);
  EXPECT_EQ(word(1, 40), 0xABABABABu);  // set 1's first float
}

TEST(Z_VertexFormat, WritersLeaveComponentsTheFormatLacks) {
  // Position and one set of 2 floats only: normals, colours, a missing set,
  // a third coordinate of set 0 all write nothing.
  const Z_VertexFormat f(0x2 | 0x100);
  ASSERT_EQ(f.stride, 20u);
  std::vector<uint8_t> buffer(f.stride * 2, 0xAB);
  f.SetNormal(buffer.data(), 0, Z_Vector{9, 9, 9, 0});
  f.SetDiffuse(buffer.data(), 0, 0x12345678u);
  f.SetSpecular(buffer.data(), 0, 0x12345678u);
  f.SetTexCoordU(buffer.data(), 0, 1, 9.0f);
  // Set 0 ends with the vertex, so a third float would land at 12 + 8 = 20, on the position of
  // vertex 1.
  f.SetTexCoordW(buffer.data(), 0, 0, 9.0f);
  f.SetTexCoordQ(buffer.data(), 0, 0, 9.0f);
  f.SetTexCoordU(buffer.data(), 0, -1, 9.0f);
  for (uint8_t b : buffer) EXPECT_EQ(b, 0xAB);
  // A component the format does have is still written: byte 20 + 12 + 4 = 36.
  f.SetTexCoordV(buffer.data(), 1, 0, 0.5f);
  float v;
  std::memcpy(&v, buffer.data() + f.stride + 16, 4);
  EXPECT_EQ(v, 0.5f);
}
