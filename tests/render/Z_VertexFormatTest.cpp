#include "render/Z_VertexFormat.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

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
    EXPECT_EQ(f.format, c.code);
    EXPECT_EQ(f.stride, c.stride);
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
  EXPECT_EQ(f.diffuseOffset, 0);
  Z_VertexFormat empty;
  EXPECT_EQ(empty.positionElement, -1);
  EXPECT_EQ(empty.stride, 0u);
}

}  // namespace
