#pragma once
// A computer player's crowded home base: player 2 (side 1) with a
// 7 x 6 block of 40 buildings around its start at (256, 256) of a 512 x 512
// map, each standing on a model whose set-6 point gives it a 6 x 6 footprint,
// and its units spread over the block; the query fixture's database. Player 3
// is the enemy. Units and everything else the user adds.
#include <cstdint>
#include <vector>

#include "ai/AIPlayer.h"
#include "ai/AIProfileList.h"
#include "ai/AIServices.h"
#include "buildings/BuildingPlacementServices.h"
#include "tests/ai/AIQueryFixture.h"
#include "tests/render/ModelInstanceFixture.h"

namespace aihome {

constexpr float kMap = 512.0f;
constexpr int32_t kOwner = 2, kEnemy = 3;
constexpr int32_t kBuildingModel = 20;
inline const Z_Vector kHome{256.0f, 256.0f, 0.0f, 1.0f};

inline modelfix::World* g_models = nullptr;

struct HomeBase {
  modelfix::World models;
  AIPlayer ai;
  std::vector<Building*> buildings;
  std::vector<Unit*> units;
  bool ok = true;

  explicit HomeBase(int32_t buildingCount = 40) {
    g_models = &models;
    Z_ModelData footed = modelfix::Parent();
    Z_AttachmentPoint foot;
    foot.halfExtents = Z_Vector{3.0f, 3.0f, 2.0f, 0.0f};
    std::vector<std::vector<Z_AttachmentPoint>> sets(7);
    sets[0] = footed.attachmentPoints.Sets().empty() ? std::vector<Z_AttachmentPoint>{}
                                                     : footed.attachmentPoints.Sets()[0];
    sets[6] = {foot};
    footed.attachmentPoints.Sets() = sets;
    models.source.entries[uint32_t(kBuildingModel)] = kit::WriteModel(footed);
    BuildingServices::Installed().renderContext = [] { return &g_models->context; };

    kit::KitDatabase db;
    aifix::FillDatabase(db);
    db.At<31>(0).populationLimit = 200;
    for (uint32_t t = 0; t < aifix::kBuildingTypeCount; ++t) {
      db.At<25>(t).modelResource = kBuildingModel;
      db.At<25>(t).defaultBuildingLimit = 40;
    }
    for (int table : {19, 24, 25, 26, 27, 28, 29, 31, 86, 98, 99, 109, 120, 145}) {
      const std::vector<uint8_t> bytes = db.TableBytes(table);
      ok = ok && Database::Instance().ReadTable(table, bytes.data(), bytes.size());
    }
    BuildingPlacementServices& s = BuildingPlacementServices::Installed();
    s.terrain = [](float& w, float& h, float& inverse) {
      w = h = kMap;
      inverse = 0.5f;
      return true;
    };
    GameParameters::current = GetGameParametersRecord(0);
    PlayerManager::parameters = GameParameters::current;
    for (int32_t p = 0; p < PlayerManager::kPlayerCount; ++p) PlayerManager::SetupPlayer(p, Z_String(u"P"), 1);
    Player& me = PlayerManager::players[kOwner];
    me.active = me.computer = 1;
    me.startPosition = kHome;
    me.SetFood(5000);
    me.SetOre(5000);
    PlayerManager::players[kEnemy].active = 1;
    SynchronisedRandoms::Seed(7);
    ok = ok && SpatialIndexes::SizeForMap(kMap, kMap) && UnitManager::Init();
    UnitManager::LevelInit();
    ok = ok && BuildingWeaponPool::Create() && BuildingManager::Create() && PlaceOfPowerManager::Init() &&
         BattleGearDefinitions::Build();
    BuildingManager::ResetBuildingLimits(kOwner);
    AIServices::Reset();
    AIServices::Get().isReachable = [](const Unit&, const Z_Vector&) { return true; };
    AIServices::Get().mapSize = [](float& w, float& h) { w = h = kMap; };
    AIProfileList::Instance().Build();
    ok = ok && ai.Init(kOwner);
    // Buildings 9 apart: 3 between footprints, too little for another.
    const int32_t kinds[] = {aifix::kHut, aifix::kStore, aifix::kFarm, aifix::kLibrary, aifix::kHall};
    for (int32_t i = 0; i < buildingCount && ok; ++i) {
      const float x = kHome.x + 9.0f * float(i % 7 - 3), y = kHome.y + 9.0f * float(i / 7) - 22.5f;
      Building* b = BuildingManager::CreateBuilding(kinds[i % 5], kOwner, Z_Vector{x, y, 0.0f, 1.0f},
                                                    Z_Quaternion(), true);
      ok = b != nullptr;
      if (ok) buildings.push_back(b);
    }
  }

  // Unit i of the owner: in the eight gaps beside the block's columns, six
  // rows of them, about 6 to a gap once 300 stand.
  Unit* UnitInGap(int32_t type, int32_t i) {
    const float x = kHome.x + 9.0f * float(i % 8 - 3) - 4.5f, y = kHome.y + 9.0f * float((i / 8) % 6) - 22.5f;
    const float dy = float(i / 48) * 1.2f - 3.0f;
    Unit* u = aifix::World::MakeUnit(type, kOwner, x, y + dy);
    if (u) {
      u->footprintHalfExtents = Z_Vector{0.4f, 0.4f, 1.0f, 1.0f};
      u->UpdateSpatialIndex();
      units.push_back(u);
    }
    return u;
  }

  // The owner's units in the gaps, the first `workers` of them workers and
  // the rest soldiers; then the economy's worker lists.
  bool FillGaps(int32_t count, int32_t workers) {
    for (int32_t i = 0; i < count && ok; ++i)
      ok = UnitInGap(i < workers ? aifix::kWorker : aifix::kSoldier, i) != nullptr;
    ai.economy.Update();
    return ok;
  }

  ~HomeBase() {
    ai.Reset();
    BuildingPlacementServices::Clear();
    BuildingServices::Clear();
    aifix::TearDownWorld();
  }
};

}  // namespace aihome
