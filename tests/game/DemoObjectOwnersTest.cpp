// The demo map's objects get the owners their placements name: an object type
// that is not ownable falls to nature, and nature is no ally of anybody, so a
// player's own wellspring placed as nature's would be attacked by the units
// sent to use it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "database/Database.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "platform/BaseFolder.h"
#include "scene/SpatialIndexes.h"
#include "tools/kit/KitDatabase.h"
#include "game/World.h"

namespace fs = std::filesystem;

namespace {

class DemoObjectOwners : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-owners-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    ASSERT_TRUE(SpatialIndexes::SizeForMap(64.0f, 64.0f));
    ASSERT_TRUE(ObjectManager::Instance().Init());
  }
  void TearDown() override {
    ObjectManager::Instance().Shutdown();
    SpatialIndexes::FreeAll();
    ClearDatabase();
    platform::SetBaseFolder("");
    fs::remove_all(folder_);
  }
  static const Object* Place(int32_t type, uint32_t player) {
    ::World::Placement p;
    p.placementKind = 2;
    p.placementType = uint32_t(type);
    p.placementValue12 = uint32_t(-1);
    p.position = Z_Vector{18.0f, 34.0f, 0.0f, 1.0f};
    p.scale = Z_Vector{1.0f, 1.0f, 1.0f, 1.0f};
    p.placementPlayer = player;
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 18.0f;
    m.m[3][1] = 34.0f;
    return ObjectManager::Instance().CreateFromPlacement(p, m);
  }
  std::string folder_;
};

TEST_F(DemoObjectOwners, TheWellspringBelongsToThePlayerItIsPlacedFor) {
  constexpr int32_t kWellspring = 12, kNature = 9;
  const struct {
    uint32_t player;
    int32_t owner;
  } cases[] = {{0, 0}, {3, 3}, {kNature, kNature}, {10, kNature}, {0xFFFFFFFFu, kNature}};
  for (const auto& c : cases) {
    const Object* well = Place(kWellspring, c.player);
    ASSERT_NE(well, nullptr) << c.player;
    EXPECT_EQ(well->GetOwner(), c.owner) << "placed for " << c.player;
  }
}

}  // namespace
