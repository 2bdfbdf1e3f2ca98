#include "game/GameStateDigest.h"

#include "ai/AIManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/CorruptionManager.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "buildings/TechniqueManager.h"
#include "control/SelectionManager.h"
#include "foundation/Z_Random.h"
#include "game/DeferredEventQueue.h"
#include "game/FogOfWar.h"
#include "game/ObjectManager.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "powers/GlobalSpellManager.h"
#include "buildings/CatapultManager.h"
#include "save/SavedBuildingsBlock.h"
#include "save/SaveGameBlocks.h"
#include "scene/SynchronisedRandoms.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptManager.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitManager.h"
#include "foundation/Fnv1a.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/MoveGroup.h"
#include "pathing/ObstacleGroup.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/RoadblockManager.h"
#include "pathing/UnitGroup.h"

#include <cstring>

namespace {
void Mix(uint64_t& h, uint64_t v) { Fnv1aMix64(h, v); }
// The "Replay" player that playback adds in slot 8 to watch from: the recorded
// game had no such player, and its digests must match the playback's.
bool IsPlaybackSpectator(int32_t p) { return p == PlayerManager::kReplayPlayer && PlayerManager::gameMode == 2; }
uint64_t DigestFloatBits(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, 4);
  return bits;
}

// The shots in flight, the pending chained shots, the paths, the group moves,
// the obstacle groups and the closed roadblocks, each while any exists (a
// battle without them keeps its digests).
void MixProjectilesAndPathing(uint64_t& h) {
  for (uint32_t i = 0; const ProjectileRecord* r = ProjectileManager::LiveAt(i); ++i) {
    Mix(h, uint64_t(r->index) << 32 | uint32_t(r->weapon));
    Mix(h, uint32_t(r->player));
    if (const ProjectileInstance* p = r->engine) {
      Mix(h, DigestFloatBits(p->position.x) << 32 | DigestFloatBits(p->position.y));
      Mix(h, DigestFloatBits(p->position.z));
    }
  }
  if (ProjectileManager::PendingChainCount() != 0) Mix(h, ProjectileManager::PendingChainCount());
  for (const Path* p = PathManager::FirstUsedPath(); p; p = PathManager::NextUsedPath(p))
    Mix(h, uint64_t(p->id) << 40 | uint64_t(p->WaypointCount()) << 8 | p->hasCurrent);
  for (auto* n = UnitGroup::UsedMoveGroups().Head(); n; n = n->next)
    Mix(h, uint64_t(n->value->id) << 32 | n->value->formations.Count());
  if (const FormationPool* pool = UnitGroup::GetFormationPool())
    for (auto* n = pool->usedFormations.Head(); n; n = n->next) Mix(h, uint32_t(n->value->id));
  for (const ObstacleGroup* g = DynamicObstacleManager::FirstUsedGroup(); g; g = DynamicObstacleManager::NextUsedGroup(g))
    Mix(h, uint64_t(uint32_t(g->id)) << 32 | g->signature);
  for (const Roadblock* r = RoadblockManager::FirstUsed(); r; r = r->next)
    if (r->closed) Mix(h, uint32_t(r->roadblockId));
}

// Every player slot's lockstep selection with its building and object, once
// saved games keep them; slots with nothing selected add nothing.
void MixDeferredEvents(uint64_t& h) {
  const DeferredEventQueue& queue = DeferredEventQueue::Instance();
  if (queue.PendingCount() == 0) return;
  // Not the records' ids: the frame's sound pass may free records in another
  // order than a tick would, which changes only which record comes next.
  Mix(h, queue.PendingCount());
  for (auto* n = queue.Pending().Head(); n; n = n->next) {
    const DeferredEventQueue::Event& e = *n->value;
    Mix(h, uint64_t(e.type) << 32 | e.dueTime);
    Mix(h, e.unit);
    Mix(h, uint64_t(uint32_t(e.animation)) << 32 | uint32_t(e.effect));
    Mix(h, uint64_t(uint32_t(e.sound)) << 32 | uint32_t(e.speechEvent));
    Mix(h, uint64_t(uint32_t(e.player)) << 32 | e.animationOption);
    Mix(h, DigestFloatBits(e.position.x) << 32 | DigestFloatBits(e.position.y));
    Mix(h, DigestFloatBits(e.position.z));
  }
}

void MixSelections(uint64_t& h) {
  const SaveGameBlocks::Entry* block = SaveGameBlocks::At(SaveGameBlocks::PositionOf(14));
  if (!block || !block->writer) return;
  for (int32_t p = 0; p < SelectionManager::kPlayerCount; ++p) {
    if (IsPlaybackSpectator(p)) continue;
    const uint32_t n = SelectionManager::GetPlayerSelectionCount(p);
    const ObjectHandle building = SelectionManager::GetPlayerSelectedBuilding(p);
    const ObjectHandle object = SelectionManager::GetPlayerSelectedObject(p);
    if (n == 0 && building == object_handle::kNone && object == object_handle::kNone) continue;
    Mix(h, uint64_t(uint32_t(p)) << 32 | n);
    for (uint32_t i = 0; i < n; ++i) Mix(h, SelectionManager::GetPlayerSelectedUnit(p, i));
    Mix(h, uint64_t(building) << 32 | object);
  }
}

}  // namespace

uint64_t GameStateDigest::Compute() {
  uint64_t h = 1469598103934665603ull;
  Mix(h, UnitManager::StateHash());
  Mix(h, ObjectManager::Instance().StateHash());
  Mix(h, ObjectManager::Instance().ActiveCount());
  Mix(h, BuildingManager::LiveCount());
  // Each building's hit points, state and production queue, once saved
  // games keep them. Not the placement ghosts: the machine whose player
  // clicked makes them and no command does, so two machines of one battle,
  // or a replay and its recording, hold different ones where the simulation
  // agrees.
  const SaveGameBlocks::Entry* buildingBlock = SaveGameBlocks::At(SaveGameBlocks::PositionOf(13));
  if (buildingBlock && buildingBlock->writer) Mix(h, SavedBuildingsBlock::Digest(false));
  // The corrupted ground's simulation bits and its epicentres.
  Mix(h, CorruptionManager::SimulationHash());
  // The ground decals are not mixed in: the drawing lays some of them (the
  // units' rings when a unit is first drawn, effects' marks at the render
  // time), so their slots and start times follow the frames a program drew,
  // and two programs of one battle would differ where the simulation does not.
  // A change of the sun's light over time, while one runs.
  if (TimeOfDay::IsChangeRunning()) {
    Mix(h, uint64_t(TimeOfDay::ChangeDuration()) << 32 | TimeOfDay::ChangeRemaining());
    Mix(h, uint64_t(TimeOfDay::ChangeStart()) << 32 | TimeOfDay::ChangeLastStep());
  }
  // The weather's slow state, once saved games keep it (it draws from its
  // synchronised generator).
  const SaveGameBlocks::Entry* sceneryBlock = SaveGameBlocks::At(SaveGameBlocks::PositionOf(15));
  if (sceneryBlock && sceneryBlock->writer && Weather::Instance().IsSetUp())
    Mix(h, Weather::Instance().SlowStateHash());
  Mix(h, BattleGearInstancePool::StateHash());
  // Who carries which gear, and what each player bought.
  Mix(h, BattleGearManager::StateHash());
  // The magic bands, while there are any: a battle without them keeps its digests.
  if (GrowingMagicRadiusManager::ActiveCount() != 0) Mix(h, GrowingMagicRadiusManager::StateHash());
  // The global spells, while any runs (a battle without them keeps its digests).
  if (GlobalSpellManager::RunningCount() != 0) Mix(h, GlobalSpellManager::StateHash());
  // The deferred world events, while any waits: what fires when, and where.
  MixDeferredEvents(h);
  // The catapults, while there are any (their scatter generator is among the purpose generators below).
  if (CatapultManager::ActiveCount() != 0) Mix(h, CatapultManager::StateHash());
  // The unit generators, while any is active.
  if (UnitGeneratorPool::ActiveCount() != 0) Mix(h, UnitGeneratorPool::StateHash());
  for (int g = 0; g < SynchronisedRandoms::kPurposeCount; ++g) {
    const Z_Random& r = *SynchronisedRandoms::PurposeAt(g);
    Mix(h, r.DrawCount());
    Mix(h, r.State()[0]);
  }
  // The general generator (battle gear draws among others).
  Mix(h, SynchronisedRandoms::General().DrawCount());
  Mix(h, SynchronisedRandoms::General().State()[0]);
  // The mission scripts' interfaces, while a script runs, once saved games
  // keep them: scripts give their orders from these lists and switches.
  const SaveGameBlocks::Entry* scriptBlock = SaveGameBlocks::At(SaveGameBlocks::PositionOf(16));
  if (scriptBlock && scriptBlock->writer)
    for (uint32_t i = 0; i < ScriptManager::ScriptCount(); ++i)
      if (const BattleScriptInterface* script = ScriptManager::ScriptAt(i)) Mix(h, script->StateHash());
  // The computer players, while there are any (a battle without them keeps its digests).
  if (AIManager::ActiveCount() != 0) Mix(h, AIManager::StateHash());
  // The armed buildings: who each weapon aims at, how it is turned, when it fired.
  for (auto* n = BuildingWeaponPool::ActiveList().Head(); n; n = n->next) {
    const BuildingWeapon& w = *n->value;
    uint32_t aim[2];
    std::memcpy(&aim[0], &w.GetAim().x, 4);
    std::memcpy(&aim[1], &w.GetAim().y, 4);
    Mix(h, w.poolIndex);
    Mix(h, (uint64_t(w.GetCurrentTarget()) << 32) | w.GetForcedTarget());
    Mix(h, (uint64_t(aim[0]) << 32) | aim[1]);
    Mix(h, w.GetLastShotTime());
  }
  // Every player's line of sight, once the battle's fog is set up: a fog
  // difference shows at its tick rather than later through the sight checks.
  if (FogOfWar::Instance().IsSetUp()) {
    const int32_t spectator = PlayerManager::kReplayPlayer;
    Mix(h, FogOfWar::Instance().StateHash(IsPlaybackSpectator(spectator) ? spectator : -1));
  }
  // Relations count toward the players the battle has, never the playback's
  // spectator (the recorded game had no such player).
  uint32_t counted = 0;
  for (int32_t p = 0; p < 10; ++p)
    if (PlayerManager::GetPlayer(p) && !IsPlaybackSpectator(p)) counted |= 1u << p;
  for (int32_t p = 0; p < 10; ++p) {
    const Player* player = PlayerManager::GetPlayer(p);
    if (!player || IsPlaybackSpectator(p)) continue;
    Mix(h, player->food);
    Mix(h, player->ore);
    Mix(h, player->populationUsed);
    Mix(h, uint32_t(player->placeOfPowerScore));
    // The key-building countdown and who still has a living unit or building.
    Mix(h, uint64_t(uint32_t(player->countdownState)) << 32 | uint32_t(player->countdownRemaining));
    Mix(h, uint32_t(player->hasUnitNow) | uint32_t(player->hasBuildingNow) << 8);
    // The power store, who the player counts as ally and neutral, whether it
    // is out and its team.
    uint32_t store = 0;
    std::memcpy(&store, &player->powerStore, 4);
    Mix(h, store);
    Mix(h, uint64_t(player->neutralMask & counted) << 32 | (player->allianceMask & counted));
    Mix(h, uint64_t(player->defeated) << 32 | uint32_t(player->team));
  }
  // Who holds which technique, and who owns which place of power.
  for (int32_t t = 0; t < TechniqueManager::kTechniqueCount; ++t)
    for (int32_t p = 0; p < TechniqueManager::kPlayerCount; ++p)
      if (!IsPlaybackSpectator(p) && TechniqueManager::PlayerHasTechnique(t, p)) Mix(h, uint64_t(t) << 8 | uint64_t(p));
  for (const PlaceOfPower* place = PlaceOfPowerManager::First(); place; place = PlaceOfPowerManager::Next(place)) {
    Mix(h, uint32_t(place->index));
    Mix(h, uint32_t(place->owner));
  }
  MixProjectilesAndPathing(h);
  MixSelections(h);
  return h;
}
