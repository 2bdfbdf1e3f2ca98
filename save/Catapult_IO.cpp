// The catapults of block 13: the manager's modes (cinematic, the impact's
// slow motion, no-wait from manager version 2) and each catapult in use by
// id. The record's flags are the waits of the firing (animation, incoming
// whistle, flight), the impact cue's running and swapped flags and the
// marker's state; its words the phase starts, the shot times and counters,
// the shooting player and the cue's start; the last word the aim mix.
// Sounds, the marker decal and the slow motion's camera are presentation:
// they start again from the restored state.
#include <cmath>

#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SavedBuildingRecords.h"

namespace saved_buildings {

namespace {

// The least bytes of a version-1 record behind its id.
constexpr uint64_t kCatapultBytes = 4 + 4 + 4 + 4 + 16 + 5 + 4 + 1 + 12 + 1 + 4 + 1 + 20 + 4 + 4 + 4 + 1;

}  // namespace

void WriteCatapults(Z_ByteWriter& out) {
  out.WriteU8(CatapultManager::CinematicMode() ? 1 : 0);
  out.WriteU8(CatapultManager::SlowMotion() ? 1 : 0);
  out.WriteU8(CatapultManager::NoWaitMode() ? 1 : 0);
  // In the active list's order: the catapults fire and draw their scatter in it.
  std::vector<const Catapult*> active;
  uint32_t order[CatapultManager::kCatapultCount];
  const uint32_t n = CatapultManager::IsCreated() ? CatapultManager::ActiveOrder(order, CatapultManager::kCatapultCount) : 0;
  for (uint32_t i = 0; i < n; ++i) active.push_back(CatapultManager::Get(int32_t(order[i])));
  out.WriteU32(static_cast<uint32_t>(active.size()));
  for (const Catapult* c : active) {
    out.WriteU32(static_cast<uint32_t>(c->index));
    out.WriteU32(static_cast<uint32_t>(c->index));
    out.WriteU32(c->building);
    out.WriteU32(c->fireTime);
    out.WriteU32(c->readinessStart);
    WriteVector4(out, c->target);
    for (uint8_t f : {c->waitingForAnimation, c->incomingStarted, c->flightWaiting, c->cueRunning, c->cueSwapped})
      out.WriteU8(f);
    out.WriteU32(c->phase1Start);
    const bool decals = DecalsKept();
    out.WriteU8(decals ? c->markerShown : 0);
    out.WriteU32(c->flightWaitStart);
    out.WriteU32(c->phase2Start);
    out.WriteU32(c->lastMediumShot);
    out.WriteU8(0);
    out.WriteU32(c->lastLightShot);
    out.WriteU8(0);
    out.WriteI32(c->mediumFired);
    out.WriteI32(c->lightFired);
    out.WriteI32(c->heavyFired);
    out.WriteI32(c->shootingPlayer);
    out.WriteU32(c->cueStart);
    out.WriteI32(c->readiness);
    out.WriteI32(c->phase);
    out.WriteU32(decals && c->marker ? c->marker : kNone);
    const bool hasShot = c->visibleShot != Catapult::kNoShot;
    out.WriteU8(hasShot ? 1 : 0);
    if (hasShot) out.WriteU32(c->visibleShot);
    out.WriteU32(c->aimHash);
  }
}

bool ParseCatapults(Z_ByteReader& in, Catapults& out) {
  if (!in.ReadU8(out.cinematic) || !in.ReadU8(out.slowMotion)) return false;
  out.hasNoWait = Version(kCatapultManagerWord) >= 2;
  if (out.hasNoWait && !in.ReadU8(out.noWait)) return false;
  const uint32_t version = Version(kCatapultWord);
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > uint32_t(CatapultManager::kCatapultCount)) return Fail("more than 10 catapults");
  if (!in.CanRead(count, 4 + kCatapultBytes)) return Fail("the catapult count is beyond the bytes left");
  bool seen[CatapultManager::kCatapultCount] = {};
  out.records.resize(count);
  for (CatapultRec& c : out.records) {
    uint32_t key = 0;
    uint8_t leftOver = 0, hasShot = 0;  // flags 16 and 18: written 0, dropped
    bool ok = in.ReadU32(key) && in.ReadU32(c.id) && in.ReadU32(c.building) && in.ReadU32(c.fireTime) &&
              in.ReadU32(c.readinessStart);
    if (ok && !ReadFiniteVector4(in, c.target)) return in.Ok() ? Fail("a catapult's target is not finite") : false;
    for (uint8_t& f : c.flags) ok = ok && in.ReadU8(f);
    ok = ok && in.ReadU32(c.phase1Start) && in.ReadU8(c.markerShown) && in.ReadU32(c.flightWaitStart) &&
         in.ReadU32(c.phase2Start) && in.ReadU32(c.lastMedium) && in.ReadU8(leftOver) && in.ReadU32(c.lastLight) &&
         in.ReadU8(leftOver) && in.ReadI32(c.medium) && in.ReadI32(c.light) && in.ReadI32(c.heavy) &&
         in.ReadI32(c.shooter) && in.ReadU32(c.cueStart) && in.ReadI32(c.readiness) && in.ReadI32(c.phase) &&
         in.ReadU32(c.decal) && in.ReadU8(hasShot);
    if (!ok) return false;
    c.hasShot = hasShot != 0;
    if (c.hasShot && !in.ReadU32(c.shot)) return false;
    if (version >= 2 && !in.ReadU32(c.aimHash)) return false;
    if (key != c.id || c.id >= uint32_t(CatapultManager::kCatapultCount)) return Fail("a catapult id is outside 0..9 or not its key");
    if (seen[c.id]) return Fail("a catapult id is stored twice");
    seen[c.id] = true;
    if (!HandleOfKind(c.building, object_handle::kBuilding)) return Fail("a catapult's building handle is of another kind");
    if (c.readiness < -1 || c.readiness > 4) return Fail("a catapult's state is outside -1..4");
    if (c.phase < -1 || c.phase > 3) return Fail("a catapult's shot phase is outside -1..3");
    if (c.shooter < -1 || c.shooter > 9) return Fail("a catapult's shooting player is outside -1..9");
    if (c.hasShot && c.shot >= ProjectileManager::kRecordCount) return Fail("a catapult's projectile id is past the pool");
  }
  return true;
}

bool RestoreCatapults(const Catapults& r) {
  CatapultManager::SetCinematicMode(r.cinematic != 0);
  CatapultManager::SetSlowMotion(r.slowMotion != 0);
  if (r.hasNoWait) CatapultManager::SetNoWaitMode(r.noWait != 0);
  for (const CatapultRec& s : r.records) {
    Catapult* c = CatapultManager::TakeById(static_cast<int32_t>(s.id));
    if (!c) return Fail("a catapult slot is not free");
    c->Clear();
    c->building = s.building;
    c->fireTime = s.fireTime;
    c->readinessStart = s.readinessStart;
    c->target = s.target;
    c->waitingForAnimation = s.flags[0];
    c->incomingStarted = s.flags[1];
    c->flightWaiting = s.flags[2];
    c->cueRunning = s.flags[3];
    c->cueSwapped = s.flags[4];
    c->phase1Start = s.phase1Start;
    // The target marker is a ground decal: taken back with the decals, else none.
    c->marker = DecalsKept() ? KeptDecal(s.decal) : 0;
    if (c->marker == kNone) c->marker = 0;
    c->markerShown = c->marker ? s.markerShown : 0;
    c->flightWaitStart = s.flightWaitStart;
    c->phase2Start = s.phase2Start;
    c->lastMediumShot = s.lastMedium;
    c->lastLightShot = s.lastLight;
    c->mediumFired = s.medium;
    c->lightFired = s.light;
    c->heavyFired = s.heavy;
    c->shootingPlayer = s.shooter;
    c->cueStart = s.cueStart;
    c->readiness = s.readiness;
    c->phase = s.phase;
    // The projectile is resolved at each use: one that is gone counts as gone.
    c->visibleShot = s.hasShot && ProjectileManager::FindLiveRecord(static_cast<int32_t>(s.shot)) ? s.shot : Catapult::kNoShot;
    c->aimHash = s.aimHash;
  }
  return true;
}

}  // namespace saved_buildings
