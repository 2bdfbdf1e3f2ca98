// The visual buildings' models in block 13 of saved games: after the load a
// visual's model stands where the visual stands, posed at the time its
// clocks were saved at, before any frame; and a second save writes the block
// the first one wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/CatapultManager.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "database/Database.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Quaternion.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBuildingsBlock.h"
#include "scene/HandleLookups.h"
#include "scene/SpatialIndexes.h"
#include "tests/support/BuildingPools.h"
#include "tests/buildings/BuildingFixture.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedBuildings.h"

namespace {

Z_RenderContext* g_context = nullptr;
uint32_t g_now = 0;

std::vector<uint8_t> WriteBlock() {
  Z_ByteWriter out;
  SavedBuildingsBlock::Write(out);
  return std::vector<uint8_t>(out.Data(), out.Data() + out.Size());
}

// The first offset at which two blocks differ, -1 when they are the same.
int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  for (size_t i = 0; i < a.size() && i < b.size(); ++i)
    if (a[i] != b[i]) return int64_t(i);
  return a.size() == b.size() ? -1 : int64_t(std::min(a.size(), b.size()));
}

bool SameMatrix(const Z_Matrix& a, const Z_Matrix& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

class SavedVisualBuildingModels : public testing::Test {
 protected:
  void SetUp() override {
    kit::KitDatabase db;
    db.Add<19>();
    auto& b = db.Add<25>();
    b.side = 1;
    b.modelResource = 0;
    b.baseMaxHitPoints = 1000;
    b.upgradesTo = b.upgradedFrom = -1;
    b.groundDecalType = -1;
    b.linkedObjectType = -1;
    b.placeOfPowerType = -1;
    buildfix::ClearEffectIds(b);
    for (int table : {19, 25}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ASSERT_TRUE(Database::Instance().ReadTable(table, bytes.data(), bytes.size()));
    }
    models.world.source.entries[0] = kit::WriteModel(firefix::Model());
    g_context = &models.world.context;
    g_now = 0;
    BuildingServices& s = BuildingServices::Installed();
    s.renderContext = [] { return g_context; };
    s.now = [] { return g_now; };
    PlayerManager::SetupPlayer(0, Z_String(u"Us"), 1);
    PlayerManager::SetLocalPlayerIndex(0);
    const kit::BuildingsBlockDesc versions;
    header.words[80] = versions.buildingVersion;
    header.words[86] = versions.entryVersion;
    header.words[87] = versions.ghostVersion;
    header.words[89] = versions.catapultVersion;
    header.words[90] = versions.catapultManagerVersion;
    header.words[91] = versions.visualVersion;
    SaveGameHeader::current = &header;
    ASSERT_TRUE(testsupport::CreateBuildingPools());
  }
  void TearDown() override {
    SavedBuildingsBlock::Discard();
    SaveGameHeader::current = nullptr;
    testsupport::DestroyBuildingPools();
    SpatialIndexes::FreeAll();
    BuildingServices::Clear();
    PlayerManager::DestroyPlayers();
    Database::Instance().Clear();
  }

  SaveGameHeader header;
  firefix::Models models{{}};
};

// One visual the view stepped (in sight) and one it never did (out of
// sight since it was made), both turned: after the load each model stands at
// its visual's placement and keeps the time it was updated at, and the block
// writes again byte for byte.
TEST_F(SavedVisualBuildingModels, AVisualsModelIsPlacedAtTheLoadAndTheBlockWritesAgainAsItWas) {
  Z_Quaternion turned;
  Z_Quaternion::FromAxisAngle(Z_Vector{0.0f, 0.0f, 1.0f, 0.0f}, turned, 0.7f);
  g_now = 200;
  Building* seen = BuildingManager::CreateBuilding(0, 0, Z_Vector{10.5f, 20.25f, 1.5f, 1}, turned, true);
  Building* unseen = BuildingManager::CreateBuilding(0, 0, Z_Vector{40.75f, 8.5f, 0.5f, 1}, turned, true);
  ASSERT_TRUE(seen && unseen);
  const ObjectHandle handles[2] = {seen->GetHandle(), unseen->GetHandle()};
  VisualBuilding* shown = VisualBuildingManager::Get(seen->visual);
  ASSERT_TRUE(shown && shown->HasModel());
  g_now = 500;
  shown->Model().Update(g_now, Z_Matrix(shown->position, shown->rotation));
  g_now = 900;
  const std::vector<uint8_t> saved = WriteBlock();
  // Another battle stood in the pools before the load.
  BuildingManager::CreateBuilding(0, 0, Z_Vector{70, 70, 0, 1}, Z_Quaternion(), true);

  Z_ByteReader in(saved.data(), saved.size());
  ASSERT_TRUE(SavedBuildingsBlock::Parse(in));
  ASSERT_TRUE(in.AtEnd());
  ASSERT_TRUE(SavedBuildingsBlock::Restore());
  for (const ObjectHandle handle : handles) {
    const Building* b = GetBuildingByHandle(handle);
    ASSERT_NE(b, nullptr);
    VisualBuilding* v = VisualBuildingManager::Get(b->visual);
    ASSERT_TRUE(v && v->HasModel());
    EXPECT_TRUE(SameMatrix(v->Model().GetWorld(), Z_Matrix(v->position, v->rotation))) << "placed where it stands";
  }
  EXPECT_EQ(VisualBuildingManager::Get(GetBuildingByHandle(handles[0])->visual)->Model().GetUpdateTime(), 500u)
      << "the clocks stay at the saved update";
  EXPECT_EQ(FirstDifference(WriteBlock(), saved), -1);
}

}  // namespace
