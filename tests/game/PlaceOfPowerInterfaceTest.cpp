// Places of power as the game installs them, over the demo database: the
// standing stone's shrine changing hands alerts the interface at the stone
// when the local player's side gains or loses it, and the interface's notices
// switch keeps it quiet; the stone as drawn takes its owner's colour.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "buildings/CatapultServices.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/PlayerManager.h"
#include "database/Database.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_Matrix.h"
#include "foundation/Z_String.h"
#include "game/CatapultGameServices.h"
#include "game/GamePowerServices.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectManager.h"
#include "game/ObjectServices.h"
#include "game/VisualObject.h"
#include "game/VisualObjectManager.h"
#include "game/MinimapHooks.h"
#include "hud/HudAlerts.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "scene/SpatialIndexes.h"
#include "tests/game/FireModelFixture.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitModelDemo.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"

namespace fs = std::filesystem;

namespace {

// Demo content: object type 13 the standing stone, place type 0 its shrine
// (announced).
constexpr int32_t kStone = 13, kShrine = 0;
// Object types 2 and 7: an ore deposit and an ore vein.
constexpr int32_t kOreDeposit = 2, kOreVein = 7;

class PlaceOfPowerInterface : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-places-XXXXXX";
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(kit::WriteDemoDatabase(folder_, error)) << error;
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
    // 0 (local) and 1 allied, 2 their enemy.
    for (int32_t p : {0, 1, 2}) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1)->active = 1;
    PlayerManager::players[0].SetAlliedWith(1);
    PlayerManager::players[1].SetAlliedWith(0);
    PlayerManager::SetLocalPlayerIndex(0);
    ASSERT_TRUE(SpatialIndexes::SizeForMap(64.0f, 64.0f));
    ASSERT_TRUE(ObjectManager::Instance().Init());
    ASSERT_TRUE(UnitManager::Init());
    ASSERT_TRUE(PlaceOfPowerManager::Init());
    GamePowerServices::Install();
    HudAlerts::Global().Reset();
  }
  void TearDown() override {
    InGameInterface::SetNoticesOn(true);
    InGameInterface::LeaveBattle();
    PlaceOfPowerManager::Shutdown();
    PlaceOfPowerServices::Reset();
    UnitServices::Reset();
    UnitManager::Shutdown();
    ObjectManager::Instance().Shutdown();
    SpatialIndexes::FreeAll();
    PlayerManager::DestroyPlayers();
    ClearDatabase();
    platform::SetBaseFolder("");
    fs::remove_all(folder_);
  }
  static Object* Stone() {
    Z_Matrix m;
    m.Identity();
    m.m[3][0] = 51.0f;
    m.m[3][1] = 27.0f;
    return ObjectManager::Instance().CreateObject(kStone, -1, m);
  }
  std::string folder_;
};

TEST_F(PlaceOfPowerInterface, ChangesOfTheLocalSidesHoldAlertAtTheStoneUnlessNoticesAreOff) {
  Object* stone = Stone();
  ASSERT_NE(stone, nullptr);
  PlaceOfPower* place = PlaceOfPowerManager::CreateAtObject(kShrine, stone->GetHandle());
  ASSERT_NE(place, nullptr);
  // By owner change: whether the local player (0) is told.
  struct Step {
    int32_t to;
    bool noticesOn;
    bool alerted;
  };
  const Step steps[] = {
      {0, true, true},    // gained
      {1, true, false},   // to an ally: nothing changes for him
      {2, true, true},    // lost to the enemy
      {1, false, false},  // gained back, with notices off
      {-1, true, true},   // lost to nobody
      {2, true, false},   // between others
  };
  size_t alerts = 0;
  for (const Step& s : steps) {
    InGameInterface::SetNoticesOn(s.noticesOn);
    place->SetOwner(s.to);
    EXPECT_EQ(place->owner, s.to);
    alerts += s.alerted ? 1 : 0;
    // Each alert a minimap flash at the stone.
    size_t flashes = 0;
    for (const HudAlerts::Flash& f : HudAlerts::Global().flashes) {
      if (f.kind == -1) continue;
      ++flashes;
      EXPECT_EQ(f.kind, MinimapHooks::kPlaceOfPowerFlash);
      EXPECT_EQ(f.at.x, 51.0f);
      EXPECT_EQ(f.at.y, 27.0f);
    }
    ASSERT_EQ(flashes, alerts) << "to " << s.to;
  }
}

// The minimap marks what it finds each frame: places of power, then ore
// deposits and veins, then the scripts' markers.
TEST_F(PlaceOfPowerInterface, TheMinimapMarksPlacesOfPowerAndResources) {
  Object* stone = Stone();
  ASSERT_NE(stone, nullptr);
  ASSERT_NE(PlaceOfPowerManager::CreateAtObject(kShrine, stone->GetHandle()), nullptr);
  Z_Matrix m;
  m.Identity();
  m.m[3][0] = 10.0f;
  ASSERT_NE(ObjectManager::Instance().CreateObject(kOreDeposit, -1, m), nullptr);
  m.m[3][0] = 20.0f;
  ASSERT_NE(ObjectManager::Instance().CreateObject(kOreVein, -1, m), nullptr);
  HudAlerts& alerts = HudAlerts::Global();
  alerts.AddScriptMarker({5, 5, 0}, 1);
  HudAlerts::services.findMarkers = &MinimapHooks::FindMarkers;
  alerts.CollectFrameMarkers();
  HudAlerts::services.findMarkers = nullptr;
  // The place first, the objects in the object list's order, the script's last.
  EXPECT_EQ(alerts.frameMarkers[0].kind, 4);
  EXPECT_EQ(alerts.frameMarkers[0].at.x, 51.0f);
  std::map<float, int32_t> objects;
  for (int i = 1; i < 3; ++i) objects[alerts.frameMarkers[i].at.x] = alerts.frameMarkers[i].kind;
  EXPECT_EQ(objects, (std::map<float, int32_t>{{10.0f, 2}, {20.0f, 3}}));
  EXPECT_EQ(alerts.frameMarkers[3].kind, 1);
  EXPECT_EQ(alerts.frameMarkers[4].kind, -1);
}

// The battle type is the setup's word (the lobby's game type), not the game
// settings' (missions, skirmish, networked): places of power pay points only
// in the battle type that scores them, however the game is played, and the
// catapult game is told apart the same way.
TEST_F(PlaceOfPowerInterface, OnlyTheSetupsBattleTypeMakesPlacesPayAndCatapultsLock) {
  Object* stone = Stone();
  ASSERT_NE(stone, nullptr);
  PlaceOfPower* place = PlaceOfPowerManager::CreateAtObject(kShrine, stone->GetHandle());
  ASSERT_NE(place, nullptr);
  place->SetOwner(0);
  PlayerManager::parameters = GetGameParametersRecord(0);
  ASSERT_NE(PlayerManager::parameters, nullptr);
  ASSERT_GT(PlayerManager::parameters->placeOfPowerPeriod, 0);
  CatapultGameServices::Install();
  const struct {
    int32_t settings;
    uint32_t setup;
    bool pays;
  } cases[] = {{3, 1, false}, {3, 4, false}, {2, 3, true}, {3, 3, true}, {0, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "settings " << c.settings << " setup " << c.setup);
    GameSettings::Instance().gameType = c.settings;
    GameSetup::Instance().gameType = c.setup;
    PlayerManager::players[0].placeOfPowerScore = 0;
    place->paymentStarted = true;
    place->lastPayment = 0;
    PlaceOfPowerManager::Pay(*place, 3600u * 1000u);
    EXPECT_EQ(PlayerManager::players[0].placeOfPowerScore > 0, c.pays);
    EXPECT_EQ(CatapultServices::Installed().gameType(), int32_t(c.setup));
  }
  CatapultGameServices::Uninstall();
  GameSettings::Instance().gameType = 0;
  GameSetup::Instance().gameType = 1;
  PlayerManager::parameters = nullptr;
}

// The capture as the player sees it: the carrier as drawn (its visual's
// model: the object's own model leaves its meshes out) is tinted in the new
// owner's colour, and back to white when nobody holds it.
TEST_F(PlaceOfPowerInterface, TheStonesModelTakesItsOwnersColour) {
  // The stone's model is served as a plain box.
  firefix::Models models{{0, 0}};
  modelfix::MemorySource& source = models.world.source;
  source.entries[uint32_t(kit::kDemoStoneModel)] = source.paths[u"burn.zmd"];
  ObjectManager::SetRenderContext(&models.world.context);
  VisualObjectManager& visuals = VisualObjectManager::Instance();
  ASSERT_TRUE(visuals.Init());
  ObjectServices::Installed().createVisual = [](Object& o) { return VisualObjectManager::Instance().CreateFor(o); };
  ObjectServices::Installed().unlinkVisual = [](VisualObject& v) { VisualObjectManager::Instance().UnlinkObject(v); };
  Object* stone = Stone();
  ASSERT_NE(stone, nullptr);
  ASSERT_TRUE(stone->IsModelCreated());
  ASSERT_NE(stone->GetVisual(), nullptr);
  const Z_ModelInstance* model = &stone->GetVisual()->Model();
  ASSERT_GT(model->GetMeshCount(), 0u);
  PlaceOfPower* place = PlaceOfPowerManager::CreateAtObject(kShrine, stone->GetHandle());
  ASSERT_NE(place, nullptr);
  PlayerManager::players[2].colour = 0xFFC02020u;
  place->SetOwner(2);
  EXPECT_EQ(model->GetColorOverride(0)->tint.argb, 0xFFC02020u);
  place->SetOwner(-1);
  EXPECT_EQ(model->GetColorOverride(0)->tint.argb, 0xFFFFFFFFu);
  ObjectManager::Instance().Reset();
  visuals.Shutdown();
  ObjectServices::Clear();
  ObjectManager::SetRenderContext(nullptr);
}

}  // namespace
