#include "game/GameTickSteps.h"

#include <cstdio>

#include "ai/AIManager.h"
#include "buildings/BuildingManager.h"
#include "buildings/CorruptionManager.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/PlaceOfPowerManager.h"
#include "control/SelectionManager.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/PlayerManager.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/ProjectileManager.h"
#include "game/DeferredEventQueue.h"
#include "game/FogOfWar.h"
#include "game/GameClock.h"
#include "game/ObjectManager.h"
#include "game/Trace.h"
#include "script/ScriptManager.h"
#include "game/GameStateDigest.h"
#include "net/GameCommandExecutor.h"
#include "pathing/RegionMap.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "powers/GlobalSpellManager.h"
#include "buildings/CatapultManager.h"
#include "pathing/RegionNode.h"
#include "pathing/UnitGroup.h"
#include "powers/BattleGearManager.h"
#include "terrain/Weather.h"
#include "units/CreatureAreaSet.h"
#include "units/Unit.h"
#include "units/UnitGeneratorPool.h"
#include "units/UnitManager.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

// What the units' passes ask of the world that the world answers today; the
// rest keeps the passes' defaults until its owners land.
bool LocalPlayerSees(const Unit& u) {
  return FogOfWar::Instance().IsVisibleToLocalPlayer(u.owner, u.position.x, u.position.y);
}

// The walkers' region map: the unit's region is kept for its searches.
int32_t WalkerRegionAt(float x, float y) {
  RegionMap* map = RegionMap::Global(0);
  const RegionNode* node = map ? map->GetRegion(x, y) : nullptr;
  return node ? int32_t(node->id) : Unit::kNoRegion;
}

// A ground-type effect record: unit type, ground kind, then the first,
// walking and running effect ids.
bool GroundEffectIds(int32_t record, UnitTickServices::GroundEffect& out) {
  const ElevenValueRecord* r = GetGroundTypeEffectRecord(record);
  if (!r || !r->present) return false;
  out.first = r->field3.Int();
  out.walking = r->field4.Int();
  out.running = r->field5.Int();
  return true;
}

// The players' has-a-live-unit bytes: cleared for every player at the start
// of the units' update, set again for the owner of each living unit.
void SetHasLiveUnits(int32_t player, bool has) {
  if (has) PlayerManager::SetHasUnitNow(player);
  else if (Player* p = PlayerManager::GetPlayer(player)) p->hasUnitNow = 0;
}

}  // namespace

void GameTickSteps::Install() {
  GameClock::SetStepHandler(&GameTickSteps::Run);
  UnitTickServices& t = UnitTickServices::Get();
  t.localPlayerSees = LocalPlayerSees;
  t.groundEffectIds = GroundEffectIds;
  t.setHasLiveUnits = SetHasLiveUnits;
  UnitServices::Get().regionAt = WalkerRegionAt;
}

// Managers that exist join here; the other steps do nothing yet.
void GameTickSteps::Run(TickStep step, uint32_t gameTime, uint32_t tick) {
  switch (step) {
    case TickStep::Weather: Weather::Instance().Tick(gameTime); break;
    // Detection first: the units' target searches read who sees whom.
    case TickStep::UnitsPrePass: UnitManager::UpdateDetection(); break;
    case TickStep::UnitsUpdate:
      UnitManager::UpdateUnits(gameTime);
      // The battle's first tick shows that its units run.
      if (tick == 1 && trace::Enabled()) {
        char text[64];
        std::snprintf(text, sizeof text, "%u at tick 1", UnitManager::LiveUnits().Count());
        trace::Line("units updated", text);
      }
      break;
    case TickStep::BattleGearTick: BattleGearManager::Update(gameTime); break;
    case TickStep::BattleGearUpdateAll: BattleGearInstancePool::Update(gameTime); break;
    case TickStep::UnitGroups: UnitGroup::Update(); break;
    case TickStep::Buildings: BuildingManager::UpdateAll(gameTime, tick); break;
    case TickStep::BuildingWeapons:
      BuildingWeaponPool::UpdateAll(gameTime);
      // A little into the battle: how many armed buildings have something to shoot at.
      if (tick == 10 && trace::Enabled()) {
        uint32_t aiming = 0;
        for (auto* n = BuildingWeaponPool::ActiveList().Head(); n; n = n->next)
          if (n->value->GetCurrentTarget() != object_handle::kNone) ++aiming;
        char text[64];
        std::snprintf(text, sizeof text, "%u armed, %u with a target at tick 10", BuildingWeaponPool::ActiveCount(),
                      aiming);
        trace::Line("building weapons", text);
      }
      break;
    // Local presentation: the ghosts read the orders and write nothing simulated.
    case TickStep::PlacementGhosts: GhostBuildingManager::Update(gameTime); break;
    case TickStep::Objects: ObjectManager::Instance().Update(gameTime); break;
    case TickStep::Projectiles: ProjectileManager::Tick(gameTime); break;
    case TickStep::UnitGenerators: UnitGeneratorPool::Update(gameTime); break;
    case TickStep::GlobalSpells: GlobalSpellManager::Update(gameTime); break;
    // The creature areas count and respawn after the generators.
    case TickStep::GroupAvoidance: CreatureAreaSet::Update(gameTime); break;
    case TickStep::UnitsPostPass: UnitManager::AddSyncCheckRecords(tick); break;
    // After the unit manager; the sync words read the tick being run.
    case TickStep::Players: PlayerManager::UpdateAll(gameTime, tick); break;
    case TickStep::ScriptManager: ScriptManager::Tick(); break;
    case TickStep::Corruption: CorruptionManager::Update(gameTime); break;
    // The places of power take their turn where the techniques' step stands.
    case TickStep::Techniques: PlaceOfPowerManager::Update(gameTime); break;
    case TickStep::DeferredEvents: DeferredEventQueue::Instance().Update(gameTime); break;
    // After the techniques' step, before the computer players.
    case TickStep::GrowingMagicRadii: GrowingMagicRadiusManager::Update(gameTime); break;
    case TickStep::Catapults: CatapultManager::Update(gameTime); break;
    case TickStep::ComputerPlayers: AIManager::Update(gameTime); break;
    // The local view lets go of what the local player no longer sees.
    case TickStep::Selection: SelectionManager::Update(); break;
    // Select commands name units by these lists, keyed by the next tick.
    case TickStep::UnitsEndOfTick:
      UnitManager::RecordUnitListSnapshots(static_cast<int32_t>(tick));
      // The state each tick leaves, to compare runs (a replay with its recording).
      if (trace::Enabled()) {
        char text[64];
        std::snprintf(text, sizeof text, "%u state %016llx", tick,
                      static_cast<unsigned long long>(GameStateDigest::Compute()));
        trace::Line("tick", text);
        // Records refused for want of the sender's right, when there are new ones.
        static uint32_t tracedRefusals = 0;
        const uint32_t refusals = GameCommandExecutor::RefusalCount();
        if (refusals < tracedRefusals) tracedRefusals = 0;
        if (refusals != tracedRefusals) {
          tracedRefusals = refusals;
          std::snprintf(text, sizeof text, "%u refused %u last opcode %d from player %d", tick, refusals,
                        GameCommandExecutor::LastRefusedOpcode(), GameCommandExecutor::LastRefusedPlayer());
          trace::Line("commands", text);
        }
      }
      break;
    default: break;
  }
}
