// Saving and restoring a computer player's war parties: the manager with its
// counter, limits and past parties' stats, and each party with its members,
// orders, patrol and attached parties. Parties are named by id, regions by
// their record index in the owner's map analysis, units and buildings by
// handle.
#include <bit>
#include <cmath>
#include <cstring>

#include "ai/AIPlayer.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarPartyOrderPool.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedWarParties.h"
#include "scene/HandleLookups.h"

namespace {

using saved_war_parties::Fails;
using saved_war_parties::ReadCount;

// Stored in place of a unit or building handle that no longer resolves when the party is written.
constexpr uint32_t kNoneWord = 0xFFFFFFFFu;
// Version words of the table and this program's versions.
constexpr uint32_t kManagerWord = 59, kManagerVersion = 3;
// The fields grew by version: 2 adds the deadline, 3 the route, 4 the two fractions and the site
// timer, 5 the ready flag and its time. ReadParty skips what an older file lacks, so those members
// keep the defaults of a new SavedWarParty. A new field needs a higher version here and its own
// test there.
constexpr uint32_t kPartyWord = 58, kPartyVersion = 5;
constexpr uint32_t kOrderMemberWord = 61;
constexpr uint32_t kStatsWord = 69;
constexpr uint32_t kWaypointWord = 72;
constexpr uint32_t kTargetWord = 66;
// The number of role counts kept in memory; the number in the file can differ, so ReadStats and
// StatsBytes size the record by the stored capacity instead.
constexpr uint32_t kRoleCounts = 10;
constexpr uint32_t kCapacityRoleCounts = 0;  // the file's first capacity value
constexpr uint32_t kPartyCount = WarPartyManager::kPartyCount;
constexpr uint32_t kUnitTypes = WarPartyManager::kUnitTypeCount;

// Payload words by type: the orders (0..11) and the actions (0..9).
constexpr uint32_t kOrderPayload[WarPartyOrder::kOrderTypeCount] = {0, 3, 3, 4, 0, 0, 2, 3, 0, 2, 2, 2};
// A payload of 1 to 3 is that many words of params; 4 is three words of params and then the float
// radius. Order type 3 and action type 3 both have 4, so they take 16 bytes, while order type 6
// has 2 and takes 8. Writer and reader share these tables, so changing an entry changes the file
// layout.
constexpr uint32_t kActionPayload[WarPartyOrder::kActionTypeCount] = {0, 3, 3, 4, 2, 3, 0, 2, 2, 2};

void WriteTarget(Z_ByteWriter& out, const int32_t (&w)[5]) {
  for (int32_t v : w) out.WriteI32(v);
}
// The five-word target record; version 1 has four and the fifth stays -1.
bool ReadTarget(Z_ByteReader& in, int32_t (&w)[5]) {
  // The word count comes from the file's version, not from the array, so that an older record does
  // not swallow the first word of the field after it.
  const uint32_t n = SaveGameHeader::Word(kTargetWord) >= 2 ? 5 : 4;
  for (int32_t& v : w) v = -1;
  for (uint32_t i = 0; i < n; ++i)
    if (!in.ReadI32(w[i])) return false;
  return true;
}

// ---- the past parties' stats (the composition records) ----
void WriteStats(Z_ByteWriter& out, const WarPartyStats& s) {
  for (int32_t w : s.words) out.WriteI32(w);
  out.WriteF32(s.scale);
  for (int32_t c : s.block) out.WriteI32(c);
  out.WriteF32(s.damageDealt);
  out.WriteF32(s.healthAtDeploy);
  out.WriteU8(s.bytes[0]);
  out.WriteU8(s.bytes[1]);
  out.WriteF32(s.damageTaken);
  out.WriteF32(s.damageFromArmedBuildings);
  out.WriteF32(s.damageFromHiddenUnits);
}

// The role counts follow the file's first capacity value: past ten they are
// read and dropped, below ten the rest stay 0.
bool ReadStats(Z_ByteReader& in, WarPartyStats& s) {
  // Cleared first, because the role counts and the three later damage values may not be in the
  // file and then keep these defaults.
  s = WarPartyStats();
  for (int32_t& w : s.words) in.ReadI32(w);
  in.ReadF32(s.scale);
  const uint32_t stored = SaveGame::Capacity(kCapacityRoleCounts);
  // The count comes from the file, so it is held against the bytes left before it drives the loop.
  if (!in.CanRead(stored, 4)) return Fails("a composition record's role counts are beyond the bytes left");
  for (uint32_t i = 0; i < stored; ++i) {
    int32_t c = 0;
    in.ReadI32(c);
    // Surplus counts must still be read to keep the position: with 12 stored, counts 10 and 11 are
    // consumed and dropped, and the next read starts at the damage dealt.
    if (i < kRoleCounts) s.block[i] = c;
  }
  in.ReadF32(s.damageDealt);
  in.ReadF32(s.healthAtDeploy);
  in.ReadU8(s.bytes[0]);
  in.ReadU8(s.bytes[1]);
  if (SaveGameHeader::Word(kStatsWord) >= 2) {
    in.ReadF32(s.damageTaken);
    in.ReadF32(s.damageFromArmedBuildings);
    in.ReadF32(s.damageFromHiddenUnits);
  }
  // The single reads above are not tested; the reader's state tells at the end whether one of them
  // failed.
  return in.Ok();
}
// The size of one stats record as this file stores it: 16 for the three words and the scale, four
// per role count, 10 for two floats and two bytes, and 12 more from version 2. With ten role
// counts that is 78 bytes, or 66 in version 1. It must change together with WriteStats and
// ReadStats, since the count checks rely on it.
uint32_t StatsBytes() {
  return 16 + 4 * SaveGame::Capacity(kCapacityRoleCounts) + 10 + (SaveGameHeader::Word(kStatsWord) >= 2 ? 12 : 0);
}

// ---- orders ----
void WriteOrder(Z_ByteWriter& out, const WarPartyOrder& o, bool action) {
  // The order of these writes is the file format, and ReadOrder takes the fields back in the same
  // order. The payload carries no length of its own; the type alone tells how long it is.
  out.WriteI32(o.player);
  out.WriteI32(o.partyId);
  out.WriteI32(o.type);
  out.WriteU8(o.flagA);
  out.WriteU8(o.flagB);
  out.WriteU8(o.scripted);
  out.WriteU32(o.issueTime);
  out.WriteU8(o.started);
  if (!WarPartyOrder::IsValidType(action, o.type)) return;
  const uint32_t n = action ? kActionPayload[o.type] : kOrderPayload[o.type];
  // The loop stops at three even for a payload of 4, because the fourth word is the radius and not
  // an element of params.
  for (uint32_t i = 0; i < n && i < 3; ++i) out.WriteU32(o.params[i]);
  if (n == 4) out.WriteF32(o.radius);
}

// Player, party and type, three flag bytes, the issue time and the started byte: 20 bytes. It is
// also the least size of a stored order, since types with an empty payload add nothing, so
// ReadQueue checks its counts against it.
constexpr uint32_t kOrderFixedBytes = 12 + 3 + 4 + 1;

// Reads one order or action into a plain record without touching the pools; RestoreOrders later
// turns it into a live one. The type is checked before it indexes a payload table, and params the
// type does not use keep their defaults.
bool ReadOrder(Z_ByteReader& in, bool action, int32_t player, int32_t partyId, SavedWarPartyOrder& o) {
  if (!in.CanRead(kOrderFixedBytes)) return false;
  in.ReadI32(o.player);
  in.ReadI32(o.partyId);
  in.ReadI32(o.type);
  in.ReadU8(o.flagA);
  in.ReadU8(o.flagB);
  in.ReadU8(o.scripted);
  in.ReadU32(o.issueTime);
  in.ReadU8(o.started);
  // Without a known type there is no payload length to read on by.
  if (!WarPartyOrder::IsValidType(action, o.type))
    return Fails(action ? "a war party's action type is outside 0..9" : "a war party's order type is outside 0..11");
  // RestoreOrders copies both numbers into the live order and points it at the party being
  // restored, so a mismatch would leave its numbers and its pointers disagreeing.
  if (o.player != player || o.partyId != partyId)
    return Fails("a war party's order names another player or war party");
  const uint32_t n = action ? kActionPayload[o.type] : kOrderPayload[o.type];
  for (uint32_t i = 0; i < n && i < 3; ++i) in.ReadU32(o.params[i]);
  if (n == 4) in.ReadF32(o.radius);
  return in.Ok();
}

// Sixteen bytes of position and two flags make 18, the element size ReadQueue uses for its
// waypoint count.
void WriteWaypoint(Z_ByteWriter& out, const WarPartyPatrolPoint& p) {
  WriteVector4(out, p.position);
  out.WriteU8(p.flagA);
  out.WriteU8(p.flagB);
}
bool ReadWaypoint(Z_ByteReader& in, WarPartyPatrolPoint& p) {
  return ReadVector4(in, p.position) && in.ReadU8(p.flagA) && in.ReadU8(p.flagB);
}

// ---- the order member ----
void WriteQueue(Z_ByteWriter& out, const WarPartyOrderQueue& q) {
  // Pointers go out as numbers, with -1 for null. RestoreParty turns any other value back into the
  // party's own owner and the party itself, so no other target can be expressed.
  out.WriteI32(q.owner ? q.owner->playerIndex : -1);
  out.WriteI32(q.party ? q.party->id : -1);
  out.WriteU32(q.activationTime);
  out.WriteI32(q.running);
  out.WriteU32(q.orders.Count());
  for (auto* n = q.orders.Head(); n; n = n->next) WriteOrder(out, *n->value, false);
  out.WriteU32(q.actions.Count());
  for (auto* n = q.actions.Head(); n; n = n->next) WriteOrder(out, *n->value, true);
  out.WriteU32(q.patrolPoints.Count());
  for (auto* n = q.patrolPoints.Head(); n; n = n->next) WriteWaypoint(out, n->value);
  // The current point is stored by value behind a presence byte, not as an index into the list
  // just written; RestoreParty finds the index again by comparing.
  const WarPartyPatrolPoint* current = q.CurrentPatrolPoint();
  out.WriteU8(current ? 1 : 0);
  if (current) WriteWaypoint(out, *current);
}

// Reads the order member in WriteQueue's order: the header, the orders, the actions, then from
// version 2 the waypoints. The party id is passed in because each order is checked against it.
bool ReadQueue(Z_ByteReader& in, int32_t player, int32_t partyId, SavedWarParty& p) {
  const uint32_t version = SaveGameHeader::Word(kOrderMemberWord);
  if (!in.ReadI32(p.queueOwner) || !in.ReadI32(p.queueParty) || !in.ReadU32(p.activationTime) ||
      !in.ReadI32(p.running))
    return false;
  // -1 is accepted beside the expected number, since the writer uses it for a queue with no owner
  // or party.
  if ((p.queueOwner != -1 && p.queueOwner != player) || (p.queueParty != -1 && p.queueParty != partyId))
    return Fails("a war party's order member names another player or war party");
  // Pass 0 reads the orders and pass 1 the actions. The layout is the same, but the pass also
  // chooses the payload table and the range of valid types.
  for (int kind = 0; kind < 2; ++kind) {
    uint32_t n = 0;
    if (!ReadCount(in, kOrderFixedBytes, n, "a war party's order count is beyond the bytes left")) return false;
    std::vector<SavedWarPartyOrder>& list = kind == 0 ? p.orders : p.actions;
    list.resize(n);
    for (SavedWarPartyOrder& o : list)
      if (!ReadOrder(in, kind == 1, player, partyId, o)) return false;
  }
  // A version 1 order member ends after the actions, so the patrol points stay empty and no
  // current point is set. The waypoint version is therefore not looked at for such a file.
  if (version < 2) return true;
  if (SaveGameHeader::Word(kWaypointWord) != 1) return Fails("the waypoint version is not 1");
  uint32_t n = 0;
  if (!ReadCount(in, 18, n, "a war party's waypoint count is beyond the bytes left")) return false;
  p.patrolPoints.resize(n);
  for (WarPartyPatrolPoint& w : p.patrolPoints)
    if (!ReadWaypoint(in, w)) return false;
  if (!in.ReadU8(p.hasCurrentPoint)) return false;
  // With a zero presence byte no waypoint follows, and reading one would consume the first 18
  // bytes of the stats.
  return p.hasCurrentPoint == 0 || ReadWaypoint(in, p.currentPoint);
}

// ---- one war party ----
void WriteParty(Z_ByteWriter& out, const WarParty& p) {
  // Writes the party without its id, which Write puts in front because the reader needs it before
  // the orders. ReadParty must follow the same order of fields, as nothing in the data marks where
  // one ends.
  out.WriteI32(p.owner ? p.owner->playerIndex : -1);
  out.WriteU8(p.deployed);
  out.WriteU8(p.free);
  out.WriteU32(p.created);
  out.WriteU32(p.deadline);
  out.WriteI32(p.words[0]);
  out.WriteI32(p.words[1]);
  out.WriteU32(p.leader);
  WriteTarget(out, p.strategySnapshot);
  out.WriteI32(p.spec.source);
  out.WriteI32(p.spec.type);
  out.WriteI32(p.spec.behaviourState);
  // A region goes out as its record index, which Region looks up again in the same owner's map
  // analysis.
  out.WriteI32(p.spec.targetRegion ? p.spec.targetRegion->index : -1);
  out.WriteI32(p.spec.secondRegion ? p.spec.secondRegion->index : -1);
  // The zero count still has to be written, because ReadParty expects a list at this place.
  out.WriteU32(0);  // the spec's region list: parties keep none
  WriteQueue(out, p.queue);
  WriteStats(out, p.stats);
  out.WriteU32(p.members.Count());
  for (auto* n = p.members.Head(); n; n = n->next) {
    const WarPartyMember& m = n->value;
    // A member that died since it joined keeps its slot and its building.
    out.WriteU32(WarParty::LivingMember(m) ? m.unit : kNoneWord);
    // The building handle is looked up at save time, so a source that is gone is stored as none
    // and not as a stale handle.
    out.WriteU32(GetBuildingByHandle(m.pendingSource) ? m.pendingSource : kNoneWord);
    out.WriteI32(m.unitType);
    out.WriteI32(m.role);
  }
  // Each attachment is stored from both ends, as the child's parent and in the parent's list.
  // CheckLinks compares the two when the file is read.
  out.WriteI32(p.parent ? p.parent->id : -1);
  out.WriteU32(p.children.Count());
  for (auto* n = p.children.Head(); n; n = n->next) out.WriteI32(n->value->id);
  out.WriteU32(p.focusList.Count());
  for (auto* n = p.focusList.Head(); n; n = n->next) {
    out.WriteI32(n->value.type);
    out.WriteI32(n->value.player);
    out.WriteI32(n->value.unitType);
    out.WriteI32(n->value.buildingType);
  }
  out.WriteU32(p.route.Count());
  for (auto* n = p.route.Head(); n; n = n->next) {
    WriteVector4(out, n->value.position);
    out.WriteI32(n->value.kind);
    out.WriteI32(n->value.surfaceId);
  }
  out.WriteF32(p.gatheredFraction);
  out.WriteF32(p.requiredFraction);
  out.WriteU32(p.siteTimer);
  out.WriteU8(p.ready);
  out.WriteU32(p.readyTime);
}

// The count is tested before the resize, so a damaged count cannot ask for more elements than the
// remaining bytes could hold.
bool ReadIdList(Z_ByteReader& in, std::vector<int32_t>& out, const char* check) {
  uint32_t n = 0;
  if (!ReadCount(in, 4, n, check)) return false;
  out.resize(n);
  for (int32_t& v : out) in.ReadI32(v);
  return in.Ok();
}

// Reads one party into a plain record. Parse must have set and checked p.id before the call, as
// ReadQueue compares the orders with it. Links to other parties are only read here; they can be
// judged once the whole set is known.
bool ReadParty(Z_ByteReader& in, int32_t player, SavedWarParty& p) {
  const uint32_t version = SaveGameHeader::Word(kPartyWord);
  if (version < 1 || version > kPartyVersion) return Fails("the war-party version is outside 1..5");
  // The owner and the two flag bytes. Together with the four bytes of the id, this is the least
  // size Parse assumes for a party.
  if (!in.CanRead(6)) return false;
  in.ReadI32(p.owner);
  in.ReadU8(p.deployed);
  in.ReadU8(p.free);
  if (p.owner != player) return Fails("a war party's owner is not its computer player");
  in.ReadU32(p.created);
  if (version >= 2) in.ReadU32(p.deadline);
  in.ReadI32(p.words[0]);
  in.ReadI32(p.words[1]);
  in.ReadU32(p.leader);
  if (!in.Ok() || !ReadTarget(in, p.strategySnapshot)) return false;
  in.ReadI32(p.source);
  in.ReadI32(p.type);
  in.ReadI32(p.behaviourState);
  in.ReadI32(p.targetRegion);
  in.ReadI32(p.secondRegion);
  // Read only to move past the list; its content is not kept. The writer stores it empty, but a
  // file may still carry entries here.
  std::vector<int32_t> regions;
  if (!in.Ok() || !ReadIdList(in, regions, "a war party's region count is beyond the bytes left")) return false;
  if (!ReadQueue(in, player, p.id, p)) return false;
  if (!in.CanRead(StatsBytes()) || !ReadStats(in, p.stats)) return false;
  uint32_t n = 0;
  // A member is four words, hence 16 bytes; the focus entries below have the same size, and a
  // route waypoint has 24: a position of 16 and two words.
  if (!ReadCount(in, 16, n, "a war party's member count is beyond the bytes left")) return false;
  p.members.resize(n);
  for (WarPartyMember& m : p.members) {
    in.ReadU32(m.unit);
    in.ReadU32(m.pendingSource);
    in.ReadI32(m.unitType);
    in.ReadI32(m.role);
  }
  if (!in.ReadI32(p.attachedTo) || !ReadIdList(in, p.attached, "a war party's attached count is beyond the bytes left"))
    return false;
  if (!ReadCount(in, 16, n, "a war party's four-word count is beyond the bytes left")) return false;
  p.focus.resize(n);
  for (AttackFocusEntry& f : p.focus) {
    in.ReadI32(f.type);
    in.ReadI32(f.player);
    in.ReadI32(f.unitType);
    in.ReadI32(f.buildingType);
  }
  p.route.clear();
  if (version >= 3) {
    if (!ReadCount(in, 24, n, "a war party's position count is beyond the bytes left")) return false;
    p.route.resize(n);
    for (WarPartyRouteWaypoint& w : p.route) {
      ReadVector4(in, w.position);
      in.ReadI32(w.kind);
      in.ReadI32(w.surfaceId);
    }
  }
  if (version >= 4) {
    in.ReadF32(p.gatheredFraction);
    in.ReadF32(p.requiredFraction);
    in.ReadU32(p.siteTimer);
  }
  if (version >= 5) {
    in.ReadU8(p.ready);
    in.ReadU32(p.readyTime);
  }
  return in.Ok();
}

// The sign is tested before the cast, since a negative id would otherwise turn into a large
// unsigned number. Callers use a passing id as an array index.
bool IsPartyId(int32_t id) { return id >= 0 && uint32_t(id) < kPartyCount; }

// The links name parties of this manager, each way alike, and make trees.
bool CheckLinks(const SavedWarPartyManager& m) {
  // Both tables are indexed by party id and rely on Parse having checked that the ids are in range
  // and distinct.
  int32_t parents[kPartyCount];
  bool present[kPartyCount] = {};
  for (int32_t& p : parents) p = -1;
  // Presence is filled in a pass of its own, because a party may be attached to one that comes
  // later in the file.
  for (const SavedWarParty& p : m.parties) present[p.id] = true;
  for (const SavedWarParty& p : m.parties) {
    if (p.attachedTo != -1 && (!IsPartyId(p.attachedTo) || !present[p.attachedTo]))
      return Fails("a war party is attached to no war party of its computer player");
    parents[p.id] = p.attachedTo;
  }
  // Runs after the parents table is complete: each listed child must exist and must name the
  // listing party as its parent.
  for (const SavedWarParty& p : m.parties)
    for (int32_t child : p.attached) {
      if (!IsPartyId(child) || !present[child]) return Fails("an attached war party names no war party of its player");
      if (parents[child] != p.id) return Fails("an attached war party is attached elsewhere");
    }
  // The opposite direction: an attached party must appear exactly once across the lists and an
  // unattached one not at all. If party 3 names party 1 as its parent and party 1 lists it twice,
  // the count is 2 against an expected 1 and the load fails.
  for (const SavedWarParty& p : m.parties) {
    uint32_t listed = 0;
    for (const SavedWarParty& q : m.parties)
      for (int32_t child : q.attached) listed += child == p.id ? 1u : 0u;
    if (listed != (p.attachedTo == -1 ? 0u : 1u)) return Fails("a war party's attachment is not listed once");
  }
  return WarPartyManager::IsForest(parents) || Fails("the war parties' attachments form a cycle");
}

// The next order record: the slot the continuity record stored, or the
// pool's next free one.
WarPartyOrder* TakeRecord(WarPartyOrderPool& pool, uint32_t poolId, uint32_t& cursor) {
  // The cursor runs on through the parties of a restore, so the n-th order taken gets the n-th
  // stored slot. That holds only while orders are restored in the order the slots were recorded.
  // Once the stored slots are used up, or if there are none, the pool chooses.
  const uint32_t* slots = nullptr;
  uint32_t count = 0;
  if (SaveGameContinuity::StoredActiveOrder(poolId, slots, count) && cursor < count)
    return pool.TakeByIndex(slots[cursor++]);
  ++cursor;
  return pool.Take();
}

// Moves the parsed orders into live pool records and adds them to the party's list. The action
// flag must select pool, list and pool id together, or a record would come from one pool and sit
// in the other's list.
bool RestoreOrders(const std::vector<SavedWarPartyOrder>& in, bool action, WarParty& party, uint32_t& cursor) {
  WarPartyOrderPool& pool = action ? WarPartyOrderPool::Actions() : WarPartyOrderPool::Orders();
  Z_List<WarPartyOrder>& list = action ? party.queue.actions : party.queue.orders;
  for (const SavedWarPartyOrder& s : in) {
    WarPartyOrder* o = TakeRecord(pool, action ? saved_war_parties::kActionPoolId : saved_war_parties::kOrderPoolId,
                                  cursor);
    if (!o) return Fails("a war-party order pool ran dry");
    // The back pointers are not in the file; they follow from the party being restored.
    o->party = &party;
    o->queue = &party.queue;
    o->player = s.player;
    o->partyId = s.partyId;
    o->type = s.type;
    o->flagA = s.flagA;
    o->flagB = s.flagB;
    o->scripted = s.scripted;
    o->started = s.started;
    o->issueTime = s.issueTime;
    // The whole array is copied whatever the type uses, so a reused pool record keeps none of its
    // earlier params.
    std::memcpy(o->params, s.params, sizeof o->params);
    o->radius = s.radius;
    list.Add(o);
  }
  return true;
}

// A region reference of the party's owner: -1 none, else a record that exists.
bool Region(AIPlayer& owner, int32_t index, AIRegionRecord*& out) {
  // An index of -1 gives null and succeeds; any other index must find a record, so null never
  // stands for a failed lookup in a party that loads.
  out = index == -1 ? nullptr : owner.mapAnalysis.GetRecord(index);
  return index == -1 || out || Fails("a war party names a region its computer player's map lacks");
}

// Fills a party just taken from the manager, whose owner must already be set because it is
// dereferenced at once. Parent and children are left to Restore, as the parties they name may not
// have been taken yet.
bool RestoreParty(const SavedWarParty& s, WarParty& p, uint32_t& orderCursor, uint32_t& actionCursor) {
  AIPlayer& owner = *p.owner;
  p.deployed = s.deployed;
  p.free = s.free;
  p.created = s.created;
  p.deadline = s.deadline;
  p.words[0] = s.words[0];
  p.words[1] = s.words[1];
  p.leader = s.leader;
  std::memcpy(p.strategySnapshot, s.strategySnapshot, sizeof p.strategySnapshot);
  p.spec.source = s.source;
  p.spec.type = s.type;
  p.spec.behaviourState = s.behaviourState;
  if (!Region(owner, s.targetRegion, p.spec.targetRegion) || !Region(owner, s.secondRegion, p.spec.secondRegion))
    return false;
  WarPartyOrderQueue& q = p.queue;
  // The queue is emptied before anything is added; the search below also needs the current patrol
  // index to start at -1.
  q.Reset();
  q.owner = s.queueOwner == -1 ? nullptr : &owner;
  q.party = s.queueParty == -1 ? nullptr : &p;
  q.activationTime = s.activationTime;
  q.running = s.running;
  // Orders and actions draw from separate pools, so each has its own cursor.
  if (!RestoreOrders(s.orders, false, p, orderCursor) || !RestoreOrders(s.actions, true, p, actionCursor)) return false;
  int32_t index = 0;
  for (const WarPartyPatrolPoint& w : s.patrolPoints) {
    q.patrolPoints.AddTail(w);
    // The current point is the first that matches the stored one.
    const bool same = std::fabs(double(w.position.x) - s.currentPoint.position.x) <= 1e-8 &&
                      std::fabs(double(w.position.y) - s.currentPoint.position.y) <= 1e-8 &&
                      std::fabs(double(w.position.z) - s.currentPoint.position.z) <= 1e-8 &&
                      std::fabs(double(w.position.w) - s.currentPoint.position.w) <= 1e-8 &&
                      w.flagA == s.currentPoint.flagA && w.flagB == s.currentPoint.flagB;
    // The test for -1 keeps the first match when points repeat: for A, B, A with A stored as
    // current, the index becomes 0. Without a stored point, or with no match, it stays -1.
    if (s.hasCurrentPoint && same && q.currentPatrolPoint == -1) q.currentPatrolPoint = index;
    ++index;
  }
  p.stats = s.stats;
  // This list and the two below are emptied before they are filled, so nothing the party already
  // held mixes with the stored entries.
  p.members.RemoveAll();
  for (const WarPartyMember& m : s.members) p.members.AddTail(m);
  p.focusList.RemoveAll();
  for (const AttackFocusEntry& f : s.focus) p.focusList.AddTail(f);
  p.route.RemoveAll();
  for (const WarPartyRouteWaypoint& w : s.route) p.route.AddTail(w);
  p.gatheredFraction = s.gatheredFraction;
  p.requiredFraction = s.requiredFraction;
  p.siteTimer = s.siteTimer;
  p.ready = s.ready;
  p.readyTime = s.readyTime;
  return true;
}

}  // namespace

namespace saved_war_parties {

// The result is false in every case, which lets callers report and leave in one statement, as in
// "return condition || Fails(text)".
bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// A list count, checked against the bytes left for its least element size.
bool ReadCount(Z_ByteReader& in, uint64_t leastBytes, uint32_t& count, const char* check) {
  // A count that cannot be read returns false without a message of its own; one that is too large
  // reports the caller's text. For example, 3 waypoints of at least 18 bytes need 54 bytes left.
  if (!in.ReadU32(count)) return false;
  return in.CanRead(count, leastBytes) || Fails(check);
}

// Writes the owner and deploy count, the active parties each led by its id, the history and the
// unit-type limits. Parse reads them back in this order.
void Write(Z_ByteWriter& out, const WarPartyManager& m) {
  out.WriteI32(m.owner ? m.owner->playerIndex : -1);
  out.WriteU32(m.deployCount);
  out.WriteU32(m.ActiveCount());
  for (auto* n = m.ActiveList().Head(); n; n = n->next) {
    out.WriteI32(n->value->id);
    WriteParty(out, *n->value);
  }
  out.WriteU32(m.History().Count());
  for (auto* n = m.History().Head(); n; n = n->next) WriteStats(out, n->value);
  // The number of limits goes ahead of them, so a reader with another number of unit types can
  // still find the end of the list.
  out.WriteU32(kUnitTypes);
  for (uint32_t limit : m.limits) out.WriteU32(limit);
}

// Reads and checks the whole manager into plain records and changes no live party, so a file
// rejected here has not disturbed the manager. Restore relies on the checks made here: distinct
// ids in range, consistent links and a capped limit count.
bool Parse(Z_ByteReader& in, int32_t player, SavedWarPartyManager& out) {
  out = SavedWarPartyManager();
  const uint32_t version = SaveGameHeader::Word(kManagerWord);
  if (version < 1 || version > kManagerVersion) return Fails("the war-party manager version is outside 1..3");
  uint32_t n = 0;
  if (!in.ReadI32(out.owner) || !in.ReadU32(out.deployCount)) return false;
  if (out.owner != player) return Fails("a war-party manager's owner is not its computer player");
  if (!ReadCount(in, 4 + 6, n, "the war-party count is beyond the bytes left")) return false;
  bool taken[kPartyCount] = {};
  out.parties.resize(n);
  for (SavedWarParty& p : out.parties) {
    if (!in.ReadI32(p.id)) return false;
    if (!IsPartyId(p.id)) return Fails("a war-party id is outside 0..15");
    // Ids must be distinct, because Restore takes a party by its id and the link tables hold one
    // entry per id.
    if (taken[p.id]) return Fails("a war-party id is not free");
    taken[p.id] = true;
    if (!ReadParty(in, player, p)) return false;
  }
  // Waits until the last party is read, as links may point forward in the file.
  if (!CheckLinks(out)) return false;
  if (version >= 2) {
    if (!ReadCount(in, StatsBytes(), n, "the composition record count is beyond the bytes left")) return false;
    out.history.resize(n);
    for (WarPartyStats& s : out.history)
      if (!ReadStats(in, s)) return false;
  }
  if (version >= 3) {
    if (!ReadCount(in, 4, n, "the limit count is beyond the bytes left")) return false;
    out.hasLimits = true;
    // The kept number is capped at the size of the array while the loop still reads all n. With 90
    // stored and 85 unit types, the last five are read and dropped.
    out.limitCount = n < kUnitTypes ? n : kUnitTypes;
    for (uint32_t i = 0; i < n; ++i) {
      uint32_t limit = 0;
      in.ReadU32(limit);
      if (i < kUnitTypes) out.limits[i] = limit;
    }
  }
  return in.Ok();
}

// Rebuilds the manager from records that Parse accepted. The cursors belong to the caller and are
// advanced here. Nothing is rolled back on failure, so a false result can leave the manager partly
// filled.
bool Restore(const SavedWarPartyManager& in, WarPartyManager& m, uint32_t now, uint32_t& orderCursor,
             uint32_t& actionCursor) {
  m.Reset();
  m.deployCount = in.deployCount;
  for (const SavedWarParty& s : in.parties) {
    WarParty* p = m.TakeForLoad(s.id, now);
    if (!p) return Fails("a war-party id is not free");
    if (!RestoreParty(s, *p, orderCursor, actionCursor)) return false;
  }
  // Links once every party is taken.
  for (const SavedWarParty& s : in.parties) {
    // The lookups are not tested for null: the loop above took each id in the list, and CheckLinks
    // has made sure that parents and children are among them.
    WarParty* p = m.FindWarParty(s.id);
    p->parent = s.attachedTo == -1 ? nullptr : m.FindWarParty(s.attachedTo);
    for (int32_t child : s.attached) p->children.Add(m.FindWarParty(child));
  }
  // The history takes the newest at its front: the oldest goes in first.
  for (size_t i = in.history.size(); i-- > 0;) m.AddToHistory(in.history[i]);
  if (in.hasLimits) {
    // Fewer than 85 stored: the rest keep the unit types' defaults.
    m.ResetMaxUnitsPerParty();
    // The index stays inside the array because Parse capped limitCount at the number of unit
    // types.
    for (uint32_t i = 0; i < in.limitCount; ++i) m.limits[i] = in.limits[i];
  }
  return true;
}

}  // namespace saved_war_parties
