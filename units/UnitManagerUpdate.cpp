// The unit manager's passes of the simulation tick: detection before the
// units, the units' own updates, the garrisoned units, and the sync-check
// records. Every machine runs them in the same order over the same lists.
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_Vector.h"
#include "scene/ObjectHandle.h"
#include "units/Unit.h"
#include "units/UnitManager.h"
#include "units/UnitManagerServices.h"
#include "units/UnitServices.h"
#include "units/UnitTickServices.h"

namespace {

constexpr int32_t kManagerUpdatePlayers = UnitManager::kPlayerCount;
// Each counter runs 0..limit and then starts again.
constexpr int32_t kPhaseLimits[3] = {4, 20, 10};
constexpr uint32_t kCensusPeriodMs = 900;
constexpr uint32_t kSyncPeriod = 40, kSyncLivePhase = 0, kSyncLimboPhase = 10;
constexpr int32_t kManagerUpdateLimboGarrisoned = 1;

struct TickState {
  int32_t phase[3] = {0, 0, 0};
  uint32_t censusStamp = 0;
  bool censusTick = false;
};

TickState g_tick;

UnitTickServices& ManagerUpdateT() { return UnitTickServices::Get(); }

bool InPlayerList(int32_t p) { return !ManagerUpdateT().playerInList || ManagerUpdateT().playerInList(p); }

void Reveal(Unit& u, int32_t player) { u.detectedBy = static_cast<uint16_t>(u.detectedBy | (1u << player)); }

// A detector of the player reveals the hidden units of other sides whose
// class it detects, within its sight range (the boundary included).
void DetectWith(const Unit& detector, uint32_t mask) {
  const float range = detector.GetSightRange();
  const float rangeSquared = range * range;
  const int32_t player = detector.owner;
  for (auto* n = UnitManager::LiveUnits().Head(); n; n = n->next) {
    Unit& h = *n->value;
    if (!h.IsHidden() || UnitServices::Allied(player, h.owner)) continue;
    const uint32_t cls = ManagerUpdateT().detectionClass ? ManagerUpdateT().detectionClass(h) : 0xFFFFFFFFu;
    if ((cls & mask) == 0) continue;
    const float dx = h.position.x - detector.position.x, dy = h.position.y - detector.position.y;
    // The square around the detector first, as the unit index answers it.
    if (dx < -range || dx > range || dy < -range || dy > range) continue;
    if (dx * dx + dy * dy <= rangeSquared) Reveal(h, player);
  }
}

// The unit under the list's cursor (null at the end).
Unit* Following(const Z_List<Unit>& list) { return list.Cursor() ? list.Cursor()->value : nullptr; }

}  // namespace

int32_t UnitManager::PhaseCounter(int32_t which) { return which >= 0 && which < 3 ? g_tick.phase[which] : 0; }
bool UnitManager::IsCensusTick() { return g_tick.censusTick; }
void UnitManager::ResetTickState() { g_tick = TickState{}; }

UnitManager::TickCounters UnitManager::GetTickCounters() {
  TickCounters out;
  for (int i = 0; i < 3; ++i) out.phase[i] = g_tick.phase[i];
  out.censusStamp = g_tick.censusStamp;
  return out;
}

bool UnitManager::SetTickCounters(const TickCounters& counters) {
  for (int i = 0; i < 3; ++i)
    if (counters.phase[i] < 0 || counters.phase[i] > kPhaseLimits[i]) return false;
  for (int i = 0; i < 3; ++i) g_tick.phase[i] = counters.phase[i];
  g_tick.censusStamp = counters.censusStamp;
  g_tick.censusTick = false;
  return true;
}

void UnitManager::UpdateDetection() {
  Z_List<Unit>& live = TickList(false);
  // The players owning a unit in the world: only theirs can hold detectors
  // (nothing below changes an owner).
  uint32_t owners = 0;
  for (auto* n = live.Head(); n; n = n->next) {
    Unit& u = *n->value;
    u.previouslyDetectedBy = u.detectedBy;
    u.detectedBy = 0;
    if (u.owner >= 0 && u.owner < kManagerUpdatePlayers) owners |= 1u << u.owner;
  }
  if (ManagerUpdateT().clearObjectDetection) ManagerUpdateT().clearObjectDetection();

  for (int32_t p = 0; p < kManagerUpdatePlayers; ++p) {
    if (!InPlayerList(p)) continue;
    // Only units in the world: the others' bits were not cleared above.
    if (ManagerUpdateT().firstRevealed && ManagerUpdateT().nextRevealed)
      for (Unit* u = ManagerUpdateT().firstRevealed(p); u; u = ManagerUpdateT().nextRevealed(p))
        if (u->limboReason == 0) Reveal(*u, p);
    if (ManagerUpdateT().detectionMask && (owners >> p & 1u) != 0) {
      for (auto* n = live.Head(); n; n = n->next) {
        const Unit& d = *n->value;
        if (d.owner != p || d.limboReason != 0 || d.IsDeadOrDying() || object_handle::IsInactive(d.handle)) continue;
        if (const uint32_t mask = ManagerUpdateT().detectionMask(d); mask != 0) DetectWith(d, mask);
      }
    }
    if (ManagerUpdateT().detectByBuildingsAndObjects) ManagerUpdateT().detectByBuildingsAndObjects(p);
  }
  if (ManagerUpdateT().detectByObjects) ManagerUpdateT().detectByObjects();

  // The fade stamps are for drawing only, for the local player.
  const UnitManagerServices& m = UnitManagerServices::Get();
  const int32_t local = m.localPlayer ? m.localPlayer() : 0;
  const uint32_t now = UnitServices::Now();
  if (local >= 0 && local < kManagerUpdatePlayers) {
    for (auto* n = live.Head(); n; n = n->next) {
      Unit& u = *n->value;
      const bool now_ = u.IsDetectedBy(local);
      const bool before = ((u.previouslyDetectedBy >> local) & 1u) != 0;
      if (now_ && !before) u.revealedSince = now;
      if (!now_ && before) u.concealedSince = now;
    }
  }
  if (ManagerUpdateT().stampObjectDetection) ManagerUpdateT().stampObjectDetection(now, local);
}

void UnitManager::UpdateUnits(uint32_t time) {
  for (int i = 0; i < 3; ++i)
    if (++g_tick.phase[i] > kPhaseLimits[i]) g_tick.phase[i] = 0;

  g_tick.censusTick = time - g_tick.censusStamp > kCensusPeriodMs;
  if (g_tick.censusTick) {
    g_tick.censusStamp = time;
    if (ManagerUpdateT().beginCensus) ManagerUpdateT().beginCensus();
  }
  if (ManagerUpdateT().setHasLiveUnits)
    for (int32_t p = 0; p < kManagerUpdatePlayers; ++p) ManagerUpdateT().setHasLiveUnits(p, false);

  Z_List<Unit>& live = TickList(false);
  for (Unit* u = live.First(); u; u = live.Next()) u->BeginTick(time);

  // The cursor stands on the next unit while one is updated: a unit that
  // leaves the list during the update (its own or another's) moves the
  // cursor on and never breaks the walk.
  for (Unit* current = live.First(); current; current = Following(live)) {
    live.Next();
    if (!current->IsDeadOrDying()) {
      if (ManagerUpdateT().setHasLiveUnits) ManagerUpdateT().setHasLiveUnits(current->owner, true);
      if (g_tick.censusTick && ManagerUpdateT().countUnit) ManagerUpdateT().countUnit(*current);
    }
    current->Update();
  }
  UpdateLimboUnits();
  // The fog of war's step comes next: every unit looks from where this tick
  // left it (units pushed by a later step look from there a tick later).
  UpdateSightRecords();
}

void UnitManager::UpdateSightRecords() {
  for (bool limbo : {false, true})
    for (auto* n = TickList(limbo).Head(); n; n = n->next) n->value->UpdateSightRecord();
}

void UnitManager::UpdateLimboUnits() {
  Z_List<Unit>& limbo = TickList(true);
  for (Unit* current = limbo.First(); current; current = Following(limbo)) {
    limbo.Next();
    if (current->limboReason != kManagerUpdateLimboGarrisoned) continue;
    if (ManagerUpdateT().hasDamageOverTime ? ManagerUpdateT().hasDamageOverTime(*current) : current->HasDamageOverTime()) {
      if (ManagerUpdateT().damageOverTimeStep) ManagerUpdateT().damageOverTimeStep(*current);
      else current->DamageOverTimeStep();
      if (current->IsFree() || current->IsDeadOrDying()) continue;
    }
    current->RegenerationStep();
  }
}

void UnitManager::AddSyncCheckRecords(uint32_t tick) {
  const uint32_t phase = tick % kSyncPeriod;
  if (phase != kSyncLivePhase && phase != kSyncLimboPhase) return;
  const Z_List<Unit>& list = phase == kSyncLivePhase ? LiveUnits() : LimboUnits();
  for (auto* n = list.Head(); n; n = n->next) n->value->AddSyncCheckRecords();
}
