#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "render/Z_Cloth.h"
#include "tests/render/ClothTestSupport.h"
#include "tools/kit/KitCloth.h"
#include "tests/support/DemoContentFolder.h"

namespace {

using ClothFile = ClothSystemTest;

// A 3 × 2 grid: W = 3 columns, H = 2 rows; grid number g = column × 2 + row.
kit::ClothDesc SmallCloth() {
  kit::ClothDesc c = kit::MakeClothGrid(3, 2, 1.0f);
  c.pinned = {1, 4};  // (column 0, row 1) and (column 2, row 0)
  return c;
}

bool Load(Z_Cloth& cloth, const std::vector<uint8_t>& bytes) {
  return cloth.LoadFromBytes(bytes.data(), bytes.size(), nullptr, nullptr);
}

std::vector<uint32_t> PinnedNumbers(Z_Cloth& cloth) {
  std::vector<uint32_t> out;
  for (ClothPinned* p = cloth.Pinned().First(); p; p = cloth.Pinned().Next()) out.push_back(p->number);
  return out;
}

TEST_F(ClothFile, EveryVersionLoadsTheGrid) {
  for (uint32_t version : {100u, 101u, 102u, 103u}) {
    SCOPED_TRACE(version);
    Z_Cloth cloth;
    const kit::ClothDesc desc = SmallCloth();
    ASSERT_TRUE(Load(cloth, kit::BuildClothFile(desc, version)));
    EXPECT_TRUE(cloth.IsLoaded());
    EXPECT_EQ(cloth.ParticleCount(), 6);
    EXPECT_EQ(cloth.SpringCount(), int32_t(desc.springs.size()));
    EXPECT_EQ(cloth.VertexCount(), 12u);
    EXPECT_EQ(cloth.IndexCount(), 2u * (12 + 3 + 2 - 6));
    EXPECT_EQ(cloth.PrimitiveCount(), cloth.IndexCount() - 2);
    EXPECT_TRUE(cloth.IndicesNeedRebuild());
    // Nodes keep column-major grid numbers whatever the stored form: array
    // position 4 (row 1, column 1) is grid number 1 × 2 + 1 = 3, and a
    // version-100 node number 4 becomes 4 / 3 + (4 mod 3) × 2 = 3.
    EXPECT_EQ(cloth.Nodes()[4].gridNumber, 3);
    EXPECT_EQ(cloth.Nodes()[4].left, &cloth.Nodes()[3]);
    EXPECT_EQ(cloth.Nodes()[4].up, &cloth.Nodes()[1]);
    EXPECT_EQ(cloth.Nodes()[4].right, &cloth.Nodes()[5]);
    EXPECT_EQ(cloth.Nodes()[4].down, nullptr);
    // Springs end on the same particles however they were numbered: the
    // second spring runs from array position 0 down to 3.
    EXPECT_EQ(cloth.Springs()[1].a, &cloth.Nodes()[0]);
    EXPECT_EQ(cloth.Springs()[1].b, &cloth.Nodes()[3]);
    EXPECT_FLOAT_EQ(cloth.Particles()[4].position.x, 1.0f);
    EXPECT_FLOAT_EQ(cloth.Particles()[4].position.z, -1.0f);
    // Versions up to 102 end with grid numbers; 103 keeps the array
    // positions its parameter block converted them to (g 4 → 4 / 2 + 0 = 2).
    if (version == 103) {
      EXPECT_EQ(PinnedNumbers(cloth), (std::vector<uint32_t>{3, 2}));
    } else {
      EXPECT_EQ(PinnedNumbers(cloth), (std::vector<uint32_t>{1, 4}));
    }
  }
}

TEST_F(ClothFile, GridNumberedSpringEndsAreConverted) {
  // With W = 3 and H = 2 a version-102 spring end g = 3 is array position
  // 3 / 2 + (3 mod 2) × 3 = 4.
  kit::ClothDesc desc = SmallCloth();
  desc.springs = {{2, 4, 0, 1.0f, 1.0f, 0.0f}};  // array 4 is written as g = 3
  Z_Cloth cloth;
  ASSERT_TRUE(Load(cloth, kit::BuildClothFile(desc, 102)));
  EXPECT_EQ(cloth.Springs()[0].a, &cloth.Nodes()[4]);
  EXPECT_EQ(cloth.Springs()[0].a->gridNumber, 3);
}

TEST_F(ClothFile, StageAnimationsAndMaterialPerVersion) {
  kit::ClothDesc desc = SmallCloth();
  desc.stageAnimations[0] = 7;
  desc.stageAnimations[2] = 9;
  Z_Cloth a, b;
  ASSERT_TRUE(Load(a, kit::BuildClothFile(desc, 100)));
  EXPECT_EQ(a.StageAnimation(0), 7);
  EXPECT_EQ(a.StageAnimation(2), -1);  // version 100 has one stage
  ASSERT_TRUE(Load(b, kit::BuildClothFile(desc, 101)));
  EXPECT_EQ(b.StageAnimation(2), 9);
  EXPECT_EQ(b.StagesInUse(), 3u);
}

TEST_F(ClothFile, UnknownVersionsAreRefused) {
  // An unknown version used to load as an empty cloth with a particle count
  // of -1 sizing its buffers.
  for (uint32_t version : {0u, 99u, 104u}) {
    Z_Cloth cloth;
    EXPECT_FALSE(Load(cloth, kit::BuildClothFile(SmallCloth(), version))) << version;
  }
}

TEST_F(ClothFile, EveryTruncationFails) {
  for (uint32_t version : {100u, 101u, 102u, 103u}) {
    const std::vector<uint8_t> whole = kit::BuildClothFile(SmallCloth(), version);
    for (size_t size = 0; size < whole.size(); ++size) {
      // A copy of just the prefix, so a read past it is an overrun the
      // sanitizers see.
      std::vector<uint8_t> cut(whole.begin(), whole.begin() + long(size));
      Z_Cloth cloth;
      ASSERT_FALSE(cloth.LoadFromBytes(cut.data(), cut.size(), nullptr, nullptr))
          << "version " << version << " cut at " << size;
    }
  }
}

TEST_F(ClothFile, IndicesAndGridThatDoNotFitAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(kit::ClothDesc&);
    std::vector<uint32_t> versions;
  };
  const std::vector<uint32_t> all = {100, 101, 102, 103};
  const Case cases[] = {
      {"neighbour past the particles", [](kit::ClothDesc& c) { c.particles[0].neighbours[1] = 6; }, {100, 101}},
      {"spring end past the particles", [](kit::ClothDesc& c) { c.springs[0].b = 6; }, all},
      {"pinned number past the particles", [](kit::ClothDesc& c) { c.pinned.push_back(7); }, all},
      {"no columns", [](kit::ClothDesc& c) { c.parameters.columns = 0; }, all},
      {"no rows", [](kit::ClothDesc& c) { c.parameters.rows = 0; }, all},
      {"one column", [](kit::ClothDesc& c) { c.parameters.columns = 1; c.parameters.rows = 6; }, all},
      {"grid larger than the particles", [](kit::ClothDesc& c) { c.parameters.rows = 3; }, all},
      {"grid smaller than the particles", [](kit::ClothDesc& c) { c.particles.push_back({}); }, all},
      {"no particles", [](kit::ClothDesc& c) { c.particles.clear(); c.springs.clear(); }, all},
  };
  for (const Case& k : cases) {
    for (uint32_t version : k.versions) {
      kit::ClothDesc desc = SmallCloth();
      k.damage(desc);
      Z_Cloth cloth;
      EXPECT_FALSE(Load(cloth, kit::BuildClothFile(desc, version))) << k.name << ", version " << version;
    }
  }
}

TEST_F(ClothFile, StoredIndexCountMustMatchTheGrid) {
  // Versions 102 and 103 take the index count from their header; a count
  // other than the grid's strip would size the index list wrongly.
  std::vector<uint8_t> bytes = kit::BuildClothFile(SmallCloth(), 103);
  const size_t header = 4 + 112 + 4 + 2 * 8;
  bytes[header] += 2;
  Z_Cloth cloth;
  EXPECT_FALSE(Load(cloth, bytes));
}

TEST_F(ClothFile, HugeCountsFailBeforeAllocating) {
  std::vector<uint8_t> bytes = kit::BuildClothFile(SmallCloth(), 101);
  const size_t count = 4 + 9;
  bytes[count] = bytes[count + 1] = bytes[count + 2] = bytes[count + 3] = 0xFF;
  Z_Cloth cloth;
  EXPECT_FALSE(Load(cloth, bytes));
  EXPECT_EQ(cloth.Particles(), nullptr);
}

TEST_F(ClothFile, FailedCreationReturnsTheClothToThePool) {
  const uint32_t free = Z_ClothSystem::FreeCount();
  const std::vector<uint8_t> bad = kit::BuildClothFile(SmallCloth(), 104);
  EXPECT_EQ(Z_ClothSystem::CreateFromBytes(bad.data(), bad.size(), nullptr), nullptr);
  EXPECT_EQ(Z_ClothSystem::FreeCount(), free);
  const std::vector<uint8_t> good = kit::BuildClothFile(SmallCloth(), 102);
  Z_Cloth* cloth = Z_ClothSystem::CreateFromBytes(good.data(), good.size(), nullptr);
  ASSERT_NE(cloth, nullptr);
  EXPECT_EQ(Z_ClothSystem::ActiveCount(), 1u);
  Z_ClothSystem::ReleaseCloth(cloth);
  EXPECT_EQ(Z_ClothSystem::ActiveCount(), 0u);
  EXPECT_EQ(Z_ClothSystem::FreeCount(), free);
  EXPECT_EQ(cloth->ParticleCount(), -1);
}

TEST_F(ClothFile, DemoClothLoadsFromTheClothArchive) {
  platform::SetBaseFolder(democontent::DemoFolder().string());
  const Z_Archive::Handle handle = Z_Archive::Open(Z_String(u"Archives\\Cloths.QVX"), true);
  Z_Archive* archive = Z_Archive::FromHandle(handle);
  ASSERT_NE(archive, nullptr);
  Z_ClothSystem::Init(archive, nullptr, 530, false);
  Z_Cloth* cloth = Z_ClothSystem::CreateFromArchive(0, nullptr);
  ASSERT_NE(cloth, nullptr);
  EXPECT_EQ(cloth->ParticleCount(), 25);
  EXPECT_EQ(cloth->Pinned().Count(), 2u);
  EXPECT_EQ(Z_ClothSystem::CreateFromArchive(5, nullptr), nullptr);
  Z_ClothSystem::Shutdown();
  Z_Archive::Close(handle);
  platform::SetBaseFolder("");
}

}  // namespace
