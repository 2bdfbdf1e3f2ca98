/*
 * Connects the running game to the computer players kept by AIManager. Install fills the hook
 * tables of units, combat, ticks, buildings, map objects and players with small adapters, which
 * turn object pointers into handles and pass each event on. CreateForBattle makes the manager
 * first and then, for a fresh level, the players, which PlacesOfPowerReady later tells about the
 * map. The trace functions only read the players; their one piece of state is g_focus, the last
 * map line's subject per slot.
 */
#include "game/GameComputerPlayers.h"

#include <cstdio>

#include "ai/AIManager.h"
#include "buildings/Building.h"
#include "buildings/BuildingServices.h"
#include "buildings/ConstructionRules.h"
#include "buildings/PlayerManager.h"
#include "game/GameSetup.h"
#include "game/Object.h"
#include "game/ObjectServices.h"
#include "game/Trace.h"
#include "units/Unit.h"
#include "units/UnitCombatServices.h"
#include "units/UnitDamageServices.h"
#include "units/UnitManagerServices.h"
#include "units/UnitTickServices.h"

namespace {

// A hit may come without an attacker; null becomes kNone here, so the hooks below need no test of
// their own.
ObjectHandle HandleOf(const SceneObject* o) { return o ? o->GetHandle() : object_handle::kNone; }

// Each update of a computer player: when, its strategy, its snapshot and its requests.
void TraceMapFocus(const AIPlayer& ai);

// The map focus is traced first, so a change of focus stands in the log just before the update it
// belongs to.
void TraceUpdate(const AIPlayer& ai, uint32_t now) {
  if (!trace::Enabled()) return;
  TraceMapFocus(ai);
  char text[400];
  int n = std::snprintf(text, sizeof text, "%d at %u state %d target %d food %u ore %u power %u room %u requests %u",
                        ai.playerIndex, now, ai.strategyState, ai.targetPlayer, ai.snapshot.food, ai.snapshot.ore,
                        ai.snapshot.power, ai.snapshot.population, ai.RequestCount());
  // The requests left after serving: kind (u unit, b building, t technique), type and priority.
  for (uint32_t i = 0; i < ai.RequestCount() && n > 0 && size_t(n) < sizeof text - 24; ++i) {
    const AIRequest& r = ai.RequestAt(i);
    // Two kinds are tested by name; whatever else a request holds is written as a technique.
    const char kind = r.kind == AIRequest::kUnit ? 'u' : r.kind == AIRequest::kBuilding ? 'b' : 't';
    // snprintf returns the length it wanted, which may be more than was written. The loop tests n
    // before the next entry, so the size left never wraps below zero: with 400 bytes, n = 375
    // still allows an entry (cut short if over 24 characters) and n = 376 ends the list.
    n += std::snprintf(text + n, sizeof text - size_t(n), " %c%d@%.0f", kind, r.type, double(r.priority));
  }
  trace::Line("computer player", text);
}

// What the trace last said of each computer player's map: the top threat
// cluster's hottest record and the attack region (record indices, -1 none).
struct MapFocus {
  // -1 already means "none", so the start value is -2: a first look that finds neither cluster nor
  // region still differs and gets its line.
  int32_t topRecord = -2;
  int32_t attackRecord = -2;
};
MapFocus g_focus[AIManager::kSlotCount];

void TraceMapFocus(const AIPlayer& ai) {
  // The index selects an entry of g_focus below, so a player outside the slots is left untraced.
  if (ai.playerIndex < 0 || ai.playerIndex >= AIManager::kSlotCount) return;
  const auto& clusters = ai.mapAnalysis.CurrentClusters();
  const AIThreatCluster* top = clusters.empty() ? nullptr : &clusters.front();
  const int32_t topRecord = top && !top->members.empty() ? top->members.front()->index : -1;
  const int32_t attackRecord = ai.attackRegion ? ai.attackRegion->index : -1;
  MapFocus& last = g_focus[ai.playerIndex];
  // Just the two record indices are compared. A threat that rises or a centre that shifts over the
  // same records writes nothing, which keeps the log to real changes of focus.
  if (last.topRecord == topRecord && last.attackRecord == attackRecord) return;
  last.topRecord = topRecord;
  last.attackRecord = attackRecord;
  char text[160];
  if (top)
    std::snprintf(text, sizeof text, "%d top cluster at %.1f %.1f threat %.1f of %u records, attack region %d",
                  ai.playerIndex, double(top->centre.x), double(top->centre.y), double(top->threat),
                  unsigned(top->members.size()), attackRecord);
  else
    std::snprintf(text, sizeof text, "%d no threat cluster, attack region %d", ai.playerIndex, attackRecord);
  trace::Line("computer player map", text);
}

// The sites a computer player found at load.
void TraceSites(const AIPlayer& ai) {
  char text[200];
  const AIMapAnalysis& map = ai.mapAnalysis;
  std::snprintf(text, sizeof text, "%d regions %u surface cells %u groups %u sites %u places of power %u",
                ai.playerIndex, map.RegionCount(), map.SurfaceCellCount(), map.GroupCount(),
                unsigned(map.Sites().size()), unsigned(map.PlacesOfPower().size()));
  trace::Line("computer player map", text);
  for (const AIResourceSite& site : map.Sites()) {
    std::snprintf(text, sizeof text, "%d site %d at %.1f %.1f ore %u (%.0f) food %u (%.0f) region %d", ai.playerIndex,
                  site.index, double(site.position.x), double(site.position.y), site.oreSourceCount,
                  double(site.oreCapacity), site.foodSourceCount, double(site.foodCapacity),
                  site.region ? site.region->index : -1);
    trace::Line("computer player map", text);
  }
}

}  // namespace

// The hooks hold no state, so installing them again would only store the same functions.
void GameComputerPlayers::Install() {
  AIManager::traceUpdate = TraceUpdate;
  UnitDamageServices& d = UnitDamageServices::Get();
  d.objectAttacked = [](Unit& target, SceneObject* attacker) {
    AIManager::OnObjectAttacked(target.handle, HandleOf(attacker));
  };
  // Here the first unit is the one hurt; in unitDamaged below it is the one that hurts. Keep the
  // argument order apart when changing either.
  d.damageReport = [](Unit& target, float amount, SceneObject* attacker) {
    AIManager::OnUnitDamaged(target, amount, HandleOf(attacker));
  };
  d.unitDamaged = [](Unit& attacker, float amount, Unit& target) {
    AIManager::OnDamageDealt(attacker, amount, target.handle);
  };
  UnitCombatServices& c = UnitCombatServices::Get();
  c.notifyComputerPlayerOfAttack = [](const Unit& unit, uint32_t target) {
    AIManager::OnAttackOrderIssued(unit, target);
  };
  c.attackBegun = [](const Unit& unit, uint32_t target, bool melee) {
    if (melee) AIManager::OnSpecialAttackHitA(unit, target);
    else AIManager::OnSpecialAttackHitB(unit, target);
  };
  // The middle handle stays kNone, because this hook brings only the witness and the attacker.
  c.reportAttackSeen = [](const Unit& witness, uint32_t attacker) {
    AIManager::OnUnitAlerted(witness, object_handle::kNone, attacker);
  };
  UnitTickServices& t = UnitTickServices::Get();
  t.beginCensus = AIManager::BeginCensus;
  t.countUnit = AIManager::CensusUnit;
  UnitManagerServices::Get().unitLeavingOwner = AIManager::ReleaseUnit;
  BuildingServices& b = BuildingServices::Installed();
  b.onAttacked = [](Building& building, SceneObject* attacker) {
    AIManager::OnObjectAttacked(building.GetHandle(), HandleOf(attacker));
  };
  b.onDamageDealt = [](Unit& attacker, float damage, Building& building) {
    AIManager::OnDamageDealt(attacker, damage, building.GetHandle());
  };
  b.censusBuilding = [](Building& building) { AIManager::CensusBuilding(building); };
  b.scaleResourceDrain = AIManager::ScaleResourceDrain;
  b.productionCostFactor = AIManager::CostFactor;
  ObjectServices& o = ObjectServices::Installed();
  // A map object has no computer player of its own: only its attacker's hears.
  o.onObjectAttacked = [](Object& object, SceneObject* attacker) {
    AIManager::OnObjectAttacked(object.GetHandle(), HandleOf(attacker));
  };
  o.onUnitDamaged = [](Unit& unit, float amount, Object& object) {
    AIManager::OnDamageDealt(unit, amount, object.GetHandle());
  };
  PlayerServices::Get().scalePowerGain = AIManager::ScalePowerGain;
}

// Without a fresh level it stops once the manager exists and adds no players. When a player cannot
// be added it returns false at once, and those added before it are not taken back here.
bool GameComputerPlayers::CreateForBattle(bool freshLevel) {
  if (!AIManager::Create()) return false;
  if (!freshLevel) return true;
  const GameSetup& setup = GameSetup::Instance();
  for (int32_t i = 0; i < AIManager::kSlotCount; ++i) {
    if (!PlayerManager::IsPlayerActive(i) || !PlayerManager::IsComputerPlayer(i)) continue;
    if (!AIManager::AddAI(i)) return false;
    AIPlayer* ai = AIManager::GetAIPlayer(i);
    // An index past the list (or past 2^31) selects nothing: the player keeps "Default".
    ai->SetProfileIndex(static_cast<int32_t>(setup.slots[i].profileIndex));
    // Read after the profile is chosen, so that the construction rules get the difficulty the
    // player has with that profile.
    ConstructionRules::SetDifficulty(i, ai->Difficulty());
    // Forgets the last battle's focus; equal record indices on the new map would otherwise
    // suppress the first line.
    g_focus[i] = MapFocus();
  }
  return true;
}

void GameComputerPlayers::PlacesOfPowerReady(bool restored) {
  // i counts the active players and is not a slot number; the slot is in the player's playerIndex.
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i) {
    AIPlayer* ai = AIManager::ActiveAt(i);
    ai->mapAnalysis.PlacesOfPowerReady(restored);
    // Traced after the analysis has taken the places of power in, so the count in the line
    // includes them.
    if (trace::Enabled()) TraceSites(*ai);
  }
}
