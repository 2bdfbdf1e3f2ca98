#include "game/CatapultGameServices.h"

#include "buildings/Building.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/CatapultServices.h"
#include "buildings/PlaceOfPowerManager.h"
#include "game/GameClock.h"
#include "game/GameSettings.h"
#include "game/World.h"
#include "net/MultiplayerSession.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "render/Z_ModelInstance.h"
#include "terrain/Z_Terrain.h"
#include "scene/ObjectIntervalIndex.h"
#include "scene/SpatialIndexes.h"

namespace {

void CreateCatapultBand(const CatapultBand& b) {
  GrowingMagicRadius* band =
      GrowingMagicRadiusManager::Create(b.kind, b.player, b.centre, 0.0f, 0.0f, 0.0f, b.outer, b.duration);
  if (!band) return;
  band->affectsUnits = b.units ? 1 : 0;
  band->affectsBuildings = b.units ? 0 : 1;
  band->damageAmount = b.amount;
  band->knockBackAngle = b.angle;
  band->knockBackForce = b.force;
  band->fade = b.fade ? 1 : 0;
  band->noGibbing = b.noGibbing ? 1 : 0;
}

// A building drawn without a model has no animation to wait for.
bool CatapultAnimationEnded(const Building& b) { return !b.IsModelCreated() || b.GetModel().IsAnimationStopping(); }

}  // namespace

void CatapultGameServices::Install() {
  CatapultServices& s = CatapultServices::Installed();
  s.createBand = CreateCatapultBand;
  s.animationDone = CatapultAnimationEnded;
  s.gameType = [] { return int32_t(GameSettings::Instance().gameType); };
  s.networked = [] { return MultiplayerSession::gameMode != 0; };
  // The indexes are sized for the battle's map.
  s.mapWidth = [] { return SpatialIndexes::Get(SpatialIndexes::kUnits).Width(); };
  s.mapHeight = [] { return SpatialIndexes::Get(SpatialIndexes::kUnits).Height(); };
  // The catapult game's places of power: a locked catapult cannot be taken,
  // and a change of owner starts its reload again.
  PlaceOfPowerServices& p = PlaceOfPowerServices::Get();
  p.catapultLocked = [](const Building& b) {
    const Catapult* c = CatapultManager::ForBuilding(b.GetHandle());
    return c && c->readiness == Catapult::kLocked;
  };
  p.resetCatapult = [](Building& b) {
    if (Catapult* c = CatapultManager::ForBuilding(b.GetHandle())) c->ResetReadiness(GameClock::Instance().gameTime);
  };
  s.terrainHeight = [](float x, float y) {
    const Z_Terrain* ground = World::Battle().GetTerrain();
    return ground ? ground->GetHeight(x, y) : 0.0f;
  };
}

void CatapultGameServices::Uninstall() {
  CatapultServices::Clear();
  PlaceOfPowerServices::Get().catapultLocked = nullptr;
  PlaceOfPowerServices::Get().resetCatapult = nullptr;
}
