// Saving and restoring the computer players (block 7): the profile list,
// then every active computer player's record with its members and war
// parties, then the manager's round robin. Regions and sites are named by
// their index in the player's map analysis, units and buildings by handle.
// What the records do not hold (the full request queue, the bases' alarms,
// the members' counters, the regions' census and threat) goes into a section
// of the continuity record.
#include <cstring>
#include <memory>
#include <vector>

#include "ai/AIManager.h"
#include "ai/AIProfileList.h"
#include "buildings/ConstructionRules.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedWarParties.h"
#include "ai/AIServices.h"
#include "ai/warparty/WarPartyOrderPool.h"

namespace {

using saved_war_parties::Fails;
using saved_war_parties::ReadCount;

// The words are positions in the save header's version table, looked up through
// SaveGameHeader::Word; the readers below use them to decide which fields a file contains.
// kPlayerVersion is the newest player record ReadPlayer accepts.
constexpr uint32_t kPlayerWord = 50, kPlayerVersion = 8;
constexpr uint32_t kPlacementWord = 51;
constexpr uint32_t kMapWord = 53;
constexpr uint32_t kEconomyWord = 63;
constexpr uint32_t kTargetWord = 66;
constexpr uint32_t kTypedWord = 70;
constexpr uint32_t kSlots = AIManager::kSlotCount;
constexpr uint32_t kBuildingTypes = AIBuildingPlacer::kTypeCount;
constexpr uint32_t kUnitTypes = AIPlayer::kUnitTypeCount;

// One entry of the player's base list. Region and site are indices into the map analysis, with -1
// for none, until RestorePlayer turns them into pointers.
struct SavedRoute {
  Z_Vector position{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t region = -1;
  int32_t site = -1;
};

// One player's record as read, with indices and handles instead of pointers, so a file can be
// parsed completely before a live AIPlayer changes. The initial values matter: they are what a
// field keeps when the file's version is too old to hold it.
struct SavedPlayer {
  uint32_t version = 0;
  int32_t playerIndex = -1;
  int32_t profileIndex = -1;
  Z_Vector start{0.0f, 0.0f, 0.0f, 0.0f};
  int32_t strategyWord = 0;
  uint8_t switches[AIPlayer::kSwitchCount] = {};
  uint8_t updatedOnce = 0;
  AIPlayer::Snapshot snapshot;
  uint8_t foodExhausted = 0, oreExhausted = 0, armageddonStarted = 0;
  std::vector<uint8_t> trainingSet;  // its saved form
  // In order: strategy state, target player, the two target references and the expansion target.
  // The last stays -1 when the file has only four words.
  int32_t target[5] = {-1, -1, -1, -1, -1};
  uint32_t mapVersion = 0;
  AIMapAnalysisStored map;
  uint8_t failedThisUpdate[kBuildingTypes] = {};
  uint8_t failedLastUpdate[kBuildingTypes] = {};
  std::vector<ObjectHandle> available, special;
  uint32_t wanted[4] = {};
  SavedWarPartyManager parties;
  int32_t site = -1;
  // Home region, attack region and latest enemy region, in that order.
  int32_t regions[3] = {-1, -1, -1};
  std::vector<AIRequest> requests;
  std::vector<ObjectHandle> idle;
  std::vector<SavedRoute> routes;
  // The purchase goal flattened: hero type, four gear entries, spare, cost and tail. Files before
  // version 8 leave these defaults in place.
  int32_t plan[8] = {-1, -1, -1, -1, -1, -1, 0, 0};
};

// Carries the block from ParseBlock to RestoreBlock. The present flag is set only once the whole
// block has parsed, so a half-read result is never restored.
struct Parsed {
  bool present = false;
  std::unique_ptr<AIProfileList> profiles;
  std::vector<SavedPlayer> players;
  int32_t cursor = 0;
  uint32_t lastUpdateTime = 0;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}


void WriteHandles(Z_ByteWriter& out, const std::vector<ObjectHandle>& list) {
  out.WriteU32(uint32_t(list.size()));
  for (ObjectHandle h : list) out.WriteU32(h);
}
// The count is checked against the remaining bytes, at 4 per handle, before the list is resized,
// so a damaged count cannot cause a huge allocation. The reads in the loop are not tested one by
// one; the final Ok reports a failure among them.
bool ReadHandles(Z_ByteReader& in, std::vector<ObjectHandle>& list, const char* check) {
  uint32_t n = 0;
  if (!ReadCount(in, 4, n, check)) return false;
  list.resize(n);
  for (ObjectHandle& h : list) in.ReadU32(h);
  return in.Ok();
}

// A member's owner: the record's own player, else the member would join
// another computer player.
bool ReadOwner(Z_ByteReader& in, int32_t player) {
  int32_t owner = -1;
  if (!in.ReadI32(owner)) return false;
  return owner == player || Fails("a computer player's member names another player");
}

// ---- the map analysis ----
void WriteClusters(Z_ByteWriter& out, const std::vector<AIThreatCluster>& list) {
  out.WriteU32(uint32_t(list.size()));
  for (const AIThreatCluster& c : list) {
    WriteVector4(out, c.centre);
    out.WriteF32(c.threat);
    out.WriteU32(uint32_t(c.members.size()));
    // Members are pointers in memory, which mean nothing in a later run, so their region index is
    // stored instead.
    for (const AIRegionRecord* r : c.members) out.WriteI32(r->index);
  }
}
bool ReadClusters(Z_ByteReader& in, std::vector<AIMapAnalysisStored::Cluster>& list) {
  uint32_t n = 0;
  // 24 bytes is the smallest group: 16 for the centre, 4 for the threat and 4 for a member count
  // of zero.
  if (!ReadCount(in, 24, n, "a region-group count is beyond the bytes left")) return false;
  list.resize(n);
  for (AIMapAnalysisStored::Cluster& c : list) {
    uint32_t members = 0;
    if (!ReadVector4(in, c.centre) || !in.ReadF32(c.threat)) return false;
    if (!ReadCount(in, 4, members, "a region group's region count is beyond the bytes left")) return false;
    c.members.resize(members);
    for (int32_t& m : c.members) in.ReadI32(m);
  }
  return in.Ok();
}

// ReadMap reads these fields back in exactly this sequence, and there are no tags between them. A
// change of order or size here needs the same change there, with a version test for files already
// written.
void WriteMap(Z_ByteWriter& out, const AIPlayer& ai) {
  const AIMapAnalysis& m = ai.mapAnalysis;
  out.WriteI32(ai.playerIndex);
  out.WriteI32(m.Cursor());
  out.WriteU8(m.Refreshed());
  WriteClusters(out, m.PreviousClusters());
  WriteClusters(out, m.CurrentClusters());
  out.WriteU32(uint32_t(m.Sites().size()));
  for (const AIResourceSite& s : m.Sites()) {
    WriteVector4(out, s.position);
    // Both counts go out ahead of the amounts and handles, which lets ReadMap check the two lists
    // together before it allocates either.
    out.WriteU32(uint32_t(s.oreSources.size()));
    out.WriteU32(uint32_t(s.foodSources.size()));
    out.WriteF32(s.oreCapacity);
    out.WriteF32(s.foodCapacity);
    out.WriteF32(s.oreAmount);
    out.WriteF32(s.foodAmount);
    for (ObjectHandle h : s.oreSources) out.WriteU32(h);
    for (ObjectHandle h : s.foodSources) out.WriteU32(h);
    out.WriteI32(s.region ? s.region->index : -1);
  }
  out.WriteU32(uint32_t(m.PlacesOfPower().size()));
  for (const AIPlaceOfPowerEntry& e : m.PlacesOfPower()) {
    out.WriteU32(e.object);
    out.WriteU32(e.building);
    out.WriteI32(e.controller);
    out.WriteI32(e.bestBonusKind);
  }
}

bool ReadMap(Z_ByteReader& in, SavedPlayer& p) {
  // The map has its own version, separate from the player record's. It is kept in the record
  // because RestorePlayer needs it again to decide whether places of power were stored.
  p.mapVersion = SaveGameHeader::Word(kMapWord);
  AIMapAnalysisStored& m = p.map;
  if (!in.ReadI32(m.playerIndex)) return false;
  if (m.playerIndex != p.playerIndex) return Fails("a computer player's member names another player");
  uint8_t refreshed = 0;
  if (!in.ReadI32(m.cursor) || !in.ReadU8(refreshed)) return false;
  m.refreshed = refreshed;
  if (!ReadClusters(in, m.previousClusters) || !ReadClusters(in, m.currentClusters)) return false;
  uint32_t n = 0;
  // The smallest site has no sources: 16 bytes of position, 24 for two counts and four amounts,
  // and 4 for the region index.
  if (!ReadCount(in, 16 + 24 + 4, n, "the site count is beyond the bytes left")) return false;
  m.sites.resize(n);
  for (uint32_t i = 0; i < n; ++i) {
    AIMapAnalysisStored::Site& s = m.sites[i];
    uint32_t ore = 0, food = 0;
    if (!ReadVector4(in, s.site.position) || !in.ReadU32(ore) || !in.ReadU32(food)) return false;
    in.ReadF32(s.site.oreCapacity);
    in.ReadF32(s.site.foodCapacity);
    in.ReadF32(s.site.oreAmount);
    in.ReadF32(s.site.foodAmount);
    // The extra 1 is the region index that follows the handles. The sum is made in 64 bits because
    // 32 could wrap: counts of 0xFFFFFFFF and 1, plus 1, would come out as 1 and pass the check.
    if (!in.CanRead(uint64_t(ore) + food + 1, 4)) return Fails("a site's source counts are beyond the bytes left");
    s.site.oreSources.resize(ore);
    s.site.foodSources.resize(food);
    for (ObjectHandle& h : s.site.oreSources) in.ReadU32(h);
    for (ObjectHandle& h : s.site.foodSources) in.ReadU32(h);
    s.site.oreSourceCount = ore;
    s.site.foodSourceCount = food;
    // The index is not in the file. A site's place in the list is its index, and the stored site
    // references rely on that order.
    s.site.index = int32_t(i);
    if (!in.ReadI32(s.regionIndex)) return false;
  }
  // Maps before version 2 end after the sites, so the list stays empty for them. An entry is four
  // 4-byte words, hence 16.
  if (p.mapVersion >= 2) {
    if (!ReadCount(in, 16, n, "the object-pair count is beyond the bytes left")) return false;
    m.placesOfPower.resize(n);
    for (AIPlaceOfPowerEntry& e : m.placesOfPower) {
      in.ReadU32(e.object);
      in.ReadU32(e.building);
      in.ReadI32(e.controller);
      in.ReadI32(e.bestBonusKind);
    }
  }
  return in.Ok();
}

// ---- the typed entries: the request queue ----
void WriteRequest(Z_ByteWriter& out, const AIRequest& r) {
  out.WriteI32(r.kind);
  // Only kinds 0 to 2 carry a type in this form, so a request takes 32 bytes with one and 28
  // without. Base id, reserved word, second extra and priority are left out as well; WriteRest
  // stores requests with those fields.
  if (r.kind >= 0 && r.kind <= 2) out.WriteI32(r.type);
  WriteVector4(out, r.position);
  out.WriteI32(r.reason);
  out.WriteI32(r.extra1);
}
bool ReadRequest(Z_ByteReader& in, AIRequest& r) {
  // Starting from a default request gives the fields this form does not hold a defined value.
  r = AIRequest();
  if (!in.ReadI32(r.kind)) return false;
  if (r.kind >= 0 && r.kind <= 2 && !in.ReadI32(r.type)) return false;
  if (!ReadVector4(in, r.position) || !in.ReadI32(r.reason)) return false;
  r.extra1 = -1;
  // Files whose typed word is below 2 end the request at the reason, so extra1 keeps the -1 set
  // above.
  return SaveGameHeader::Word(kTypedWord) < 2 || in.ReadI32(r.extra1);
}

// ---- one computer player ----
void WritePlayer(Z_ByteWriter& out, const AIPlayer& ai) {
  // ReadPlayer compares this index with the key SaveBlock wrote just before the record. The same
  // index is repeated ahead of the member sections below, where ReadOwner checks it, so a reader
  // that has lost its place is likely to be stopped at the next one.
  out.WriteI32(ai.playerIndex);
  out.WriteI32(ai.profileIndex);
  WriteVector4(out, ai.basePosition);
  out.WriteI32(ai.strategyWord);
  // Written in array order, while ReadPlayer fills the switches by name in a fixed sequence. The
  // order of the switch enumeration is therefore part of the file format.
  for (uint8_t s : ai.switches) out.WriteU8(s);
  out.WriteU8(ai.updatedOnce);
  out.WriteU32(ai.snapshot.food);
  out.WriteU32(ai.snapshot.ore);
  out.WriteU32(ai.snapshot.power);
  out.WriteU32(ai.snapshot.population);
  // The armageddon stages, last first.
  out.WriteU8(ai.armageddonStarted);
  out.WriteU8(ai.oreExhausted);
  out.WriteU8(ai.foodExhausted);
  // The flags' saved form with the last word's bits past the 85 clear, as
  // a load leaves them.
  const Z_BitArray& bits = ai.trainingSet;
  out.WriteU32(bits.SetCount());
  out.WriteU32(bits.BitCount());
  for (uint32_t w = 0; w < bits.WordCount(); ++w) {
    // With 85 flags the tail is 85 % 32 = 21, so the third word is masked with 0x1FFFFF. A tail of
    // 0 means the last word is full; it must skip the mask, which would be (1 << 0) - 1 = 0 and
    // clear it.
    const uint32_t tail = bits.BitCount() % 32;
    const bool last = w + 1 == bits.WordCount() && tail != 0;
    out.WriteU32(last ? bits.Data()[w] & ((1u << tail) - 1) : bits.Data()[w]);
  }
  out.WriteI32(ai.strategyState);
  out.WriteI32(ai.targetPlayer);
  out.WriteI32(ai.targetReference1);
  out.WriteI32(ai.targetReference2);
  out.WriteI32(ai.expansionTarget);
  WriteMap(out, ai);
  out.WriteI32(ai.playerIndex);
  out.WriteU32(kBuildingTypes);
  out.WriteBytes(ai.placer.failedThisUpdate, kBuildingTypes);
  out.WriteBytes(ai.placer.failedLastUpdate, kBuildingTypes);
  out.WriteI32(ai.playerIndex);  // unit production
  out.WriteI32(ai.playerIndex);  // technique production
  out.WriteI32(ai.playerIndex);
  std::vector<ObjectHandle> list;
  // The economy gives out its lists one element at a time, so they are copied into a vector that
  // WriteHandles can take. The same vector is cleared and used again for the special list.
  for (uint32_t i = 0; i < ai.economy.AvailableCount(); ++i) list.push_back(ai.economy.AvailableAt(i));
  WriteHandles(out, list);
  list.clear();
  for (uint32_t i = 0; i < ai.economy.SpecialCount(); ++i) list.push_back(ai.economy.SpecialAt(i));
  WriteHandles(out, list);
  out.WriteU32(ai.economy.oreMinersWanted);
  out.WriteU32(ai.economy.foodHarvestersWanted);
  out.WriteU32(ai.economy.wanted3);
  out.WriteU32(ai.economy.wanted4);
  saved_war_parties::Write(out, ai.warParties);
  out.WriteI32(ai.playerIndex);  // base defence and workers
  out.WriteI32(ai.playerIndex);  // special abilities
  // These four are pointers into the player's own map analysis. RestorePlayer looks the indices up
  // again, with -1 standing for a null pointer.
  out.WriteI32(ai.homeSite ? ai.homeSite->index : -1);
  out.WriteI32(ai.homeRegion ? ai.homeRegion->index : -1);
  out.WriteI32(ai.attackRegion ? ai.attackRegion->index : -1);
  out.WriteI32(ai.latestEnemyRegion ? ai.latestEnemyRegion->index : -1);
  out.WriteU32(ai.RequestCount());
  for (uint32_t i = 0; i < ai.RequestCount(); ++i) WriteRequest(out, ai.RequestAt(i));
  WriteHandles(out, ai.IdleUnits());
  out.WriteU32(ai.BaseCount());
  for (uint32_t i = 0; i < ai.BaseCount(); ++i) {
    const AIPlayer::Base& b = ai.BaseAt(i);
    WriteVector4(out, b.position);
    out.WriteI32(b.region ? b.region->index : -1);
    out.WriteI32(b.site ? b.site->index : -1);
  }
  out.WriteI32(ai.playerIndex);  // route planner
  const AIPlayer::PurchaseGoal& g = ai.purchaseGoal;
  out.WriteI32(g.heroType);
  for (int32_t w : g.gear) out.WriteI32(w);
  out.WriteI32(g.spare);
  out.WriteI32(g.cost);
  out.WriteI32(g.tail);
}

// Reads what WritePlayer wrote, and older layouts too. Version 2 adds the snapshot, 3 the base
// list, 4 the free-unit defence switch and the base-defence owner, 5 the ability owner, 6 the
// battle-gear switch, 7 two more switches and the armageddon stages, 8 the purchase goal. Only p
// is filled; no live player changes.
bool ReadPlayer(Z_ByteReader& in, int32_t key, uint32_t profileCount, SavedPlayer& p) {
  const uint32_t v = p.version = SaveGameHeader::Word(kPlayerWord);
  if (v < 1 || v > kPlayerVersion) return Fails("the computer-player version is outside 1..8");
  if (!in.ReadI32(p.playerIndex) || !in.ReadI32(p.profileIndex)) return false;
  if (p.playerIndex != key) return Fails("a computer player's record names another player");
  // Checked against the list parsed from the same block, since the live profile list is not
  // replaced until RestoreBlock.
  if (p.profileIndex < 0 || uint32_t(p.profileIndex) >= profileCount)
    return Fails("a computer player's profile index is past the profile list");
  if (!ReadVector4(in, p.start) || !in.ReadI32(p.strategyWord)) return false;
  for (AIPlayer::Switch s : {AIPlayer::kBuilding, AIPlayer::kTraining, AIPlayer::kHarvesting, AIPlayer::kFighting,
              AIPlayer::kWorkerFighting, AIPlayer::kFreeTraining})
    in.ReadU8(p.switches[s]);
  if (v >= 4) in.ReadU8(p.switches[AIPlayer::kFreeUnitDefense]);
  if (v >= 6) in.ReadU8(p.switches[AIPlayer::kBattleGearUsage]);
  if (v >= 7) in.ReadU8(p.switches[AIPlayer::kExpansion]), in.ReadU8(p.switches[AIPlayer::kArmageddon]);
  in.ReadU8(p.updatedOnce);
  if (v >= 2) {
    in.ReadU32(p.snapshot.food);
    in.ReadU32(p.snapshot.ore);
    in.ReadU32(p.snapshot.power);
    in.ReadU32(p.snapshot.population);
  }
  if (v >= 7) {
    in.ReadU8(p.armageddonStarted);
    in.ReadU8(p.oreExhausted);
    in.ReadU8(p.foodExhausted);
  }
  // Several reads above are unchecked, so a failure among them is caught here before the position
  // is used to copy bytes.
  if (!in.Ok()) return false;
  const uint64_t bitsAt = in.Tell();
  Z_BitArray bits;
  // A failed load with the reader still good means the flags have the wrong shape, and that gets
  // its own message. If the reader itself failed, the bytes ran out.
  if (!bits.Load(in, kUnitTypes)) return in.Ok() ? Fails("the unit-type flags do not hold 85 bits") : false;
  // Load is used here to validate the flags and find where they end. The raw bytes between the two
  // positions are kept, and RestorePlayer decodes them again into the live set.
  p.trainingSet.assign(in.Data() + bitsAt, in.Data() + in.Tell());
  const uint32_t targetWords = SaveGameHeader::Word(kTargetWord) >= 2 ? 5 : 4;
  for (uint32_t i = 0; i < targetWords; ++i) in.ReadI32(p.target[i]);
  if (!in.Ok() || !ReadMap(in, p)) return false;
  // The building placement.
  if (!ReadOwner(in, key)) return false;
  // Older placement records hold nothing after the owner, so both arrays stay zero.
  if (SaveGameHeader::Word(kPlacementWord) >= 2) {
    uint32_t n = 0;
    if (!in.ReadU32(n)) return false;
    // Each building type has one byte in each of the two arrays, hence 2 bytes per count.
    if (!in.CanRead(n, 2)) return Fails("the placement arrays are beyond the bytes left");
    for (uint8_t* array : {p.failedThisUpdate, p.failedLastUpdate})
      for (uint32_t i = 0; i < n; ++i) {
        uint8_t b = 0;
        in.ReadU8(b);
        // The file's count may differ from the present number of types. Surplus bytes are still
        // read, so that the second array starts at the right place, but are dropped; types the
        // file lacks keep 0.
        if (i < kBuildingTypes) array[i] = b;
      }
  }
  // Unit production and technique production store nothing but their owner.
  if (!ReadOwner(in, key) || !ReadOwner(in, key)) return false;
  // The economy.
  if (!ReadOwner(in, key) || !ReadHandles(in, p.available, "an economy list's count is beyond the bytes left") ||
      !ReadHandles(in, p.special, "an economy list's count is beyond the bytes left"))
    return false;
  if (SaveGameHeader::Word(kEconomyWord) >= 2)
    for (uint32_t& w : p.wanted) in.ReadU32(w);
  if (!in.Ok() || !saved_war_parties::Parse(in, key, p.parties)) return false;
  if (v >= 4 && !ReadOwner(in, key)) return false;
  if (v >= 5 && !ReadOwner(in, key)) return false;
  in.ReadI32(p.site);
  for (int32_t& r : p.regions) in.ReadI32(r);
  uint32_t n = 0;
  // 24 bytes is the smallest request in any version: kind, position and reason, with neither type
  // nor extra1. Later layouts are longer, so this is a lower bound and ReadRequest can still run
  // out of bytes.
  if (!in.Ok() || !ReadCount(in, 24, n, "the typed-entry count is beyond the bytes left")) return false;
  p.requests.resize(n);
  for (AIRequest& r : p.requests)
    if (!ReadRequest(in, r)) return false;
  if (!ReadHandles(in, p.idle, "the unit list's count is beyond the bytes left")) return false;
  if (v >= 3) {
    // A base entry has a fixed size: 16 bytes of position plus two 4-byte indices.
    if (!ReadCount(in, 24, n, "the route-entry count is beyond the bytes left")) return false;
    p.routes.resize(n);
    for (SavedRoute& r : p.routes) {
      ReadVector4(in, r.position);
      in.ReadI32(r.region);
      in.ReadI32(r.site);
    }
    if (!in.Ok() || !ReadOwner(in, key)) return false;
  }
  if (v >= 8)
    for (int32_t& w : p.plan) in.ReadI32(w);
  return in.Ok();
}

// A region or site of the restored map analysis: -1 none.
bool RegionOf(AIPlayer& ai, int32_t index, AIRegionRecord*& out) {
  // -1 is a valid answer and gives null. For other indices a null from the lookup means the stored
  // map and the reference disagree, which fails the load. The map analysis must be restored first.
  out = index == -1 ? nullptr : ai.mapAnalysis.GetRecord(index);
  return index == -1 || out || Fails("a computer player names a region its map lacks");
}
bool SiteOf(AIPlayer& ai, int32_t index, AIResourceSite*& out) {
  out = index == -1 ? nullptr : ai.mapAnalysis.GetSite(index);
  return index == -1 || out || Fails("a computer player names a site its map lacks");
}

// Moves a parsed record into a player that has just been added. The order matters: the map
// analysis comes before the home site, the regions and the bases, because those are looked up in
// it. A false return leaves the player partly filled, so the caller has to give up the whole
// restore. The two cursors belong to RestoreBlock and run on from one player to the next.
bool RestorePlayer(const SavedPlayer& p, AIPlayer& ai, uint32_t now, uint32_t& orderCursor, uint32_t& actionCursor) {
  if (!ai.SetProfileIndex(p.profileIndex)) return Fails("a computer player's profile index is past the profile list");
  ai.basePosition = p.start;
  ai.strategyWord = p.strategyWord;
  std::memcpy(ai.switches, p.switches, sizeof ai.switches);
  ai.updatedOnce = p.updatedOnce;
  ai.snapshot = p.snapshot;
  ai.foodExhausted = p.foodExhausted;
  ai.oreExhausted = p.oreExhausted;
  ai.armageddonStarted = p.armageddonStarted;
  uint32_t read = 0;
  // The bytes passed the same 85-flag test during parsing; here they are decoded into the live bit
  // array.
  if (!ai.trainingSet.ReadFromBuffer(p.trainingSet.data(), uint32_t(p.trainingSet.size()), read, kUnitTypes))
    return Fails("the unit-type flags do not hold 85 bits");
  ai.strategyState = p.target[0];
  ai.targetPlayer = p.target[1];
  ai.targetReference1 = p.target[2];
  ai.targetReference2 = p.target[3];
  ai.expansionTarget = p.target[4];
  // The map's places of power are made after this block (the battle load's
  // last steps list them again and drop the entries whose carrier is gone):
  // the stored entries are taken as they are.
  if (!ai.mapAnalysis.Restore(ai, p.map, 1)) return Fails("a computer player's map analysis does not fit the map");
  // A map too old to hold the entries must not set the restored flag, or its empty list would be
  // taken for a stored one.
  if (p.mapVersion >= AIMapAnalysis::kFirstPlaceOfPowerVersion) {
    ai.mapAnalysis.PlacesOfPower() = p.map.placesOfPower;
    ai.mapAnalysis.placesOfPowerRestored = 1;
  }
  std::memcpy(ai.placer.failedThisUpdate, p.failedThisUpdate, kBuildingTypes);
  std::memcpy(ai.placer.failedLastUpdate, p.failedLastUpdate, kBuildingTypes);
  ai.economy.RestoreLists(p.available, p.special);
  ai.economy.oreMinersWanted = p.wanted[0];
  ai.economy.foodHarvestersWanted = p.wanted[1];
  ai.economy.wanted3 = p.wanted[2];
  ai.economy.wanted4 = p.wanted[3];
  // Both cursors are passed by reference and not reset between players, so the next player's war
  // parties go on from where this one's stopped.
  if (!saved_war_parties::Restore(p.parties, ai.warParties, now, orderCursor, actionCursor)) return false;
  if (!SiteOf(ai, p.site, ai.homeSite) || !RegionOf(ai, p.regions[0], ai.homeRegion) ||
      !RegionOf(ai, p.regions[1], ai.attackRegion) || !RegionOf(ai, p.regions[2], ai.latestEnemyRegion))
    return false;
  // These requests come from the block's short form. When a continuity section is restored,
  // RestoreRest replaces the queue with the complete entries.
  ai.RestoreRequests(p.requests.data(), uint32_t(p.requests.size()));
  ai.RestoreIdleUnits(p.idle);
  // The bases are put together in a local vector and handed over only after all their indices
  // resolve, so a bad index leaves the player's own base list as it was.
  std::vector<AIPlayer::Base> bases(p.routes.size());
  for (size_t i = 0; i < bases.size(); ++i) {
    bases[i].position = p.routes[i].position;
    if (!RegionOf(ai, p.routes[i].region, bases[i].region) || !SiteOf(ai, p.routes[i].site, bases[i].site))
      return false;
  }
  ai.RestoreBases(std::move(bases));
  AIPlayer::PurchaseGoal& g = ai.purchaseGoal;
  g.heroType = p.plan[0];
  // gear[0..3] come from plan[1..4], so gear[2] is plan[3].
  for (int i = 0; i < 4; ++i) g.gear[i] = p.plan[1 + i];
  g.spare = p.plan[5];
  g.cost = p.plan[6];
  g.tail = p.plan[7];
  return true;
}

// ---- continuity: what the records do not hold ----
constexpr uint32_t kSectionId = 0x58504941u;  // "AIPX"
constexpr uint32_t kPartyPoolId = 0x59545057u;  // "WPTY"
constexpr uint32_t kSlotPoolId = 0x4C534941u;   // "AISL"

// One player's share of the continuity section, held from ParseRest until RestoreRest. The small
// arrays group fields by position: defence holds attacks, alerts, attack orders and released,
// while abilities holds events and uses.
struct Rest {
  int32_t player = -1;
  std::vector<AIRequest> requests;
  std::vector<uint8_t> alarms;
  uint8_t placerFound[2] = {};
  float placerAngles[2] = {};
  Z_Vector placerPositions[2];
  uint32_t economyReleased = 0;
  uint8_t homeAlarm = 0;
  uint32_t defence[4] = {};
  std::vector<ObjectHandle> freeDefenders;
  uint32_t abilities[2] = {};
  uint32_t composed = 0;
  uint32_t censusTallies[3] = {};
  // Region indices in the sequence of the analysis's record list, which may differ from index
  // order. The records below it are in index order.
  std::vector<int32_t> recordOrder;
  std::vector<AIRegionRecord> records;  // census and threat by index
};
std::vector<Rest>& ParsedRest() {
  static std::vector<Rest> rest;
  return rest;
}

void WriteSide(Z_ByteWriter& out, const AIRegionRecord::Side& s) {
  out.WriteF32(s.attack);
  out.WriteF32(s.defence);
  for (uint32_t v : {s.units, s.buildings, s.healers, s.hidden, s.spare, s.specialWeapon, s.specialType, s.workers})
    out.WriteU32(v);
}
void ReadSide(Z_ByteReader& in, AIRegionRecord::Side& s) {
  in.ReadF32(s.attack);
  in.ReadF32(s.defence);
  for (uint32_t* v : {&s.units, &s.buildings, &s.healers, &s.hidden, &s.spare, &s.specialWeapon, &s.specialType,
                      &s.workers})
    in.ReadU32(*v);
}
// Two floats and eight 32-bit counts, 10 x 4 bytes; it must follow WriteSide and ReadSide when a
// field is added.
constexpr uint32_t kSideBytes = 40;

// Writes one entry per active player, in the manager's active order and headed by the player
// index, by which RestoreRest finds the player again. ParseRest reads the same sequence, and the
// section has no per-field versions of its own here.
void WriteRest(Z_ByteWriter& out) {
  out.WriteU32(AIManager::ActiveCount());
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i) {
    AIPlayer& ai = *AIManager::ActiveAt(i);
    out.WriteI32(ai.playerIndex);
    out.WriteU32(ai.RequestCount());
    for (uint32_t r = 0; r < ai.RequestCount(); ++r) {
      const AIRequest& q = ai.RequestAt(r);
      out.WriteI32(q.kind);
      out.WriteI32(q.type);
      out.WriteI32(q.baseId);
      out.WriteI32(q.reserved);
      WriteVector4(out, q.position);
      out.WriteI32(q.reason);
      out.WriteI32(q.extra1);
      out.WriteI32(q.extra2);
      out.WriteF32(q.priority);
    }
    out.WriteU32(ai.BaseCount());
    for (uint32_t b = 0; b < ai.BaseCount(); ++b) out.WriteU8(ai.BaseAt(b).alarm);
    out.WriteU8(ai.placer.corruptionMissFound);
    out.WriteU8(ai.placer.territoryMissFound);
    out.WriteF32(ai.placer.corruptionMissAngle);
    out.WriteF32(ai.placer.territoryMissAngle);
    WriteVector4(out, ai.placer.corruptionMissPosition);
    WriteVector4(out, ai.placer.territoryMissPosition);
    out.WriteU32(ai.economy.released);
    out.WriteU8(ai.baseDefense.homeAlarm);
    out.WriteU32(ai.baseDefense.attacks);
    out.WriteU32(ai.baseDefense.alerts);
    out.WriteU32(ai.baseDefense.attackOrders);
    out.WriteU32(ai.baseDefense.released);
    std::vector<ObjectHandle> defenders;
    for (uint32_t d = 0; d < ai.baseDefense.FreeDefenderCount(); ++d) defenders.push_back(ai.baseDefense.FreeDefenderAt(d));
    WriteHandles(out, defenders);
    out.WriteU32(ai.abilityUser.events);
    out.WriteU32(ai.abilityUser.uses);
    out.WriteU32(ai.warParties.composed);
    AIMapAnalysis& m = ai.mapAnalysis;
    out.WriteU32(m.censuses);
    out.WriteU32(m.unitsCounted);
    out.WriteU32(m.buildingsCounted);
    out.WriteU32(m.RecordCount());
    // The list's order is live state of its own, so it is saved as indices first; the values then
    // follow by index. One record count serves both runs.
    for (auto* n = m.RecordList().Head(); n; n = n->next) out.WriteI32(n->value->index);
    for (uint32_t r = 0; r < m.RecordCount(); ++r) {
      const AIRegionRecord* rec = m.GetRecord(int32_t(r));
      WriteSide(out, rec->enemy);
      WriteSide(out, rec->friendly);
      out.WriteF32(rec->threat);
    }
  }
}

bool ParseRest(Z_ByteReader& in) {
  std::vector<Rest>& all = ParsedRest();
  all.clear();
  uint32_t n = 0;
  // A count above the number of slots cannot come from a real manager and is refused before the
  // vector grows.
  if (!in.ReadU32(n) || n > kSlots) return false;
  all.resize(n);
  for (Rest& r : all) {
    uint32_t count = 0;
    if (!in.ReadI32(r.player) || !in.ReadU32(count) || !in.CanRead(count, 52)) return false;
    r.requests.resize(count);
    for (AIRequest& q : r.requests) {
      in.ReadI32(q.kind);
      in.ReadI32(q.type);
      in.ReadI32(q.baseId);
      in.ReadI32(q.reserved);
      ReadVector4(in, q.position);
      in.ReadI32(q.reason);
      in.ReadI32(q.extra1);
      in.ReadI32(q.extra2);
      in.ReadF32(q.priority);
    }
    if (!in.ReadU32(count) || !in.CanRead(count)) return false;
    r.alarms.resize(count);
    for (uint8_t& a : r.alarms) in.ReadU8(a);
    in.ReadU8(r.placerFound[0]);
    in.ReadU8(r.placerFound[1]);
    in.ReadF32(r.placerAngles[0]);
    in.ReadF32(r.placerAngles[1]);
    ReadVector4(in, r.placerPositions[0]);
    ReadVector4(in, r.placerPositions[1]);
    in.ReadU32(r.economyReleased);
    in.ReadU8(r.homeAlarm);
    for (uint32_t& d : r.defence) in.ReadU32(d);
    // The counters before this point were read unchecked, so the reader's state is tested before
    // the next count is trusted for a resize.
    if (!in.Ok() || !in.ReadU32(count) || !in.CanRead(count, 4)) return false;
    r.freeDefenders.resize(count);
    for (ObjectHandle& h : r.freeDefenders) in.ReadU32(h);
    in.ReadU32(r.abilities[0]);
    in.ReadU32(r.abilities[1]);
    in.ReadU32(r.composed);
    for (uint32_t& t : r.censusTallies) in.ReadU32(t);
    // Each region takes 88 bytes across the two runs that follow: 4 for its place in the list, 2 x
    // 40 for the sides and 4 for the threat.
    if (!in.Ok() || !in.ReadU32(count) || !in.CanRead(count, 4 + 2 * kSideBytes + 4)) return false;
    r.recordOrder.resize(count);
    for (int32_t& i : r.recordOrder) in.ReadI32(i);
    r.records.resize(count);
    for (AIRegionRecord& rec : r.records) {
      ReadSide(in, rec.enemy);
      ReadSide(in, rec.friendly);
      in.ReadF32(rec.threat);
    }
    if (!in.Ok()) return false;
  }
  return true;
}

// Needs the players, bases and map analyses that RestoreBlock makes, so it has to run after it.
// Each player's entry is checked before that player is changed, but players earlier in the list
// have already been updated when a later one fails.
bool RestoreRest() {
  for (const Rest& r : ParsedRest()) {
    AIPlayer* ai = AIManager::GetAIPlayer(r.player);
    // Alarms are matched to bases by position alone, so the two counts must agree.
    if (!ai || r.alarms.size() != ai->BaseCount()) return false;
    AIMapAnalysis& m = ai->mapAnalysis;
    if (r.records.size() != m.RecordCount()) return false;
    std::vector<AIRegionRecord*> order;
    // Makes sure the stored order names each region exactly once. With three regions, 0, 2, 2
    // fails at the second 2; without this test region 1 would drop out of the list and region 2
    // would be added twice.
    std::vector<uint8_t> seen(r.records.size(), 0);
    for (int32_t i : r.recordOrder) {
      AIRegionRecord* rec = m.GetRecord(i);
      if (!rec || seen[size_t(i)]) return false;
      seen[size_t(i)] = 1;
      order.push_back(rec);
    }
    // Takes the place of the queue RestorePlayer set, this time with base id, reserved word,
    // second extra and priority included.
    ai->RestoreRequests(r.requests.data(), uint32_t(r.requests.size()));
    for (uint32_t b = 0; b < ai->BaseCount(); ++b) ai->BaseAt(b).alarm = r.alarms[b];
    ai->placer.corruptionMissFound = r.placerFound[0];
    ai->placer.territoryMissFound = r.placerFound[1];
    ai->placer.corruptionMissAngle = r.placerAngles[0];
    ai->placer.territoryMissAngle = r.placerAngles[1];
    ai->placer.corruptionMissPosition = r.placerPositions[0];
    ai->placer.territoryMissPosition = r.placerPositions[1];
    ai->economy.released = r.economyReleased;
    ai->baseDefense.homeAlarm = r.homeAlarm;
    ai->baseDefense.attacks = r.defence[0];
    ai->baseDefense.alerts = r.defence[1];
    ai->baseDefense.attackOrders = r.defence[2];
    ai->baseDefense.released = r.defence[3];
    ai->baseDefense.RestoreFreeDefenders(r.freeDefenders);
    ai->abilityUser.events = r.abilities[0];
    ai->abilityUser.uses = r.abilities[1];
    ai->warParties.composed = r.composed;
    m.censuses = r.censusTallies[0];
    m.unitsCounted = r.censusTallies[1];
    m.buildingsCounted = r.censusTallies[2];
    // The same record objects are linked again in the stored sequence; their contents are filled
    // in by index afterwards.
    m.RecordList().RemoveAll();
    for (AIRegionRecord* rec : order) m.RecordList().Add(rec);
    for (uint32_t i = 0; i < m.RecordCount(); ++i) {
      AIRegionRecord* rec = m.GetRecord(int32_t(i));
      rec->enemy = r.records[i].enemy;
      rec->friendly = r.records[i].friendly;
      rec->threat = r.records[i].threat;
    }
  }
  return true;
}

// ---- continuity pools: the war parties of every slot (slot x 16 + id) and
// the two order pools ----
constexpr uint32_t kPartySlots = kSlots * WarPartyManager::kPartyCount;

// Lists the parties in use as single numbers. The player's place in the active order is multiplied
// by the party count: for the third player, party 5 is 2 x 16 + 5 = 37. When the output is full,
// nothing more is added.
uint32_t ActiveParties(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i)
    for (auto* p = AIManager::ActiveAt(i)->warParties.ActiveList().Head(); p && n < capacity; p = p->next)
      out[n++] = i * WarPartyManager::kPartyCount + uint32_t(p->value->id);
  return n;
}
// Free parties come out grouped by player in active order, then the numbers of the unused places.
// RestoreParties depends on this grouping to split the list again.
uint32_t FreeParties(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i) {
    uint32_t ids[WarPartyManager::kPartyCount];
    const uint32_t k = AIManager::ActiveAt(i)->warParties.FreeIds(ids, WarPartyManager::kPartyCount);
    for (uint32_t j = 0; j < k && n < capacity; ++j) out[n++] = i * WarPartyManager::kPartyCount + ids[j];
  }
  // The slots without a computer player hold their parties free, in order.
  for (uint32_t s = AIManager::ActiveCount() * WarPartyManager::kPartyCount; s < kPartySlots && n < capacity; ++s)
    out[n++] = s;
  return n;
}
// Gives the number back unchanged. The restore functions below leave their fourth argument unused.
uint32_t SlotWord(uint32_t slot) { return slot; }
bool RestoreParties(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                    uint32_t freeCount) {
  std::vector<uint32_t> now(kPartySlots);
  // The active order is only compared, not changed: by now the war parties have been restored, and
  // a different order means the block and the continuity record do not belong together.
  if (ActiveParties(now.data(), kPartySlots) != activeCount) return false;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return false;
  uint32_t at = 0;
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i) {
    std::vector<uint32_t> ids;
    // Takes the run of entries that belong to player i and turns them back into party ids: 37 / 16
    // = 2 is the player, 37 % 16 = 5 the party. The position carries over to the next player, so
    // entries out of group order are left behind and fail the checks below.
    while (at < freeCount && free[at] / WarPartyManager::kPartyCount == i)
      ids.push_back(free[at++] % WarPartyManager::kPartyCount);
    if (!AIManager::ActiveAt(i)->warParties.OrderFree(ids.data(), uint32_t(ids.size()))) return false;
  }
  // Places without a player have no live list to reorder, so their numbers must appear in plain
  // ascending order, as FreeParties writes them.
  for (uint32_t s = AIManager::ActiveCount() * WarPartyManager::kPartyCount; s < kPartySlots; ++s, ++at)
    if (at >= freeCount || free[at] != s) return false;
  // Entries left over mean the stored list held more than the pool can have free.
  return at == freeCount;
}

// The computer-player slots: before the manager is made, Create will hand
// them out in index order.
uint32_t ActiveSlotOrder(uint32_t* out, uint32_t capacity) { return AIManager::ActiveSlots(out, capacity); }
uint32_t FreeSlotOrder(uint32_t* out, uint32_t capacity) {
  if (AIManager::Exists()) return AIManager::FreeSlots(out, capacity);
  uint32_t n = 0;
  for (; n < kSlots && n < capacity; ++n) out[n] = n;
  return n;
}
// RestoreBlock has already put the players into their stored slots, so the active order is only
// verified here. What remains to be set is the order in which the free slots will be handed out.
bool RestoreSlotOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                  uint32_t freeCount) {
  uint32_t now[kSlots];
  if (AIManager::ActiveSlots(now, kSlots) != activeCount) return false;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return false;
  // Without a manager nothing can be reordered. The only acceptable record is the one
  // FreeSlotOrder writes in that state: all slots free, in index order.
  if (!AIManager::Exists()) {
    for (uint32_t i = 0; i < freeCount; ++i)
      if (free[i] != i) return false;
    return freeCount == kSlots;
  }
  return AIManager::OrderFreeSlots(free, freeCount);
}

// Lists pool indices of the orders in use by walking players, then their active parties, then each
// party's queue. The flag picks the action list or the order list, so one body serves both pools.
// RestoreOrders repeats the same walk, which makes its sequence part of the saved data.
template <bool Actions>
uint32_t ActiveOrders(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < AIManager::ActiveCount(); ++i)
    for (auto* p = AIManager::ActiveAt(i)->warParties.ActiveList().Head(); p; p = p->next) {
      const Z_List<WarPartyOrder>& list = Actions ? p->value->queue.actions : p->value->queue.orders;
      for (auto* o = list.Head(); o && n < capacity; o = o->next) out[n++] = o->value->poolIndex;
    }
  return n;
}
template <bool Actions>
WarPartyOrderPool& OrderPool() {
  return Actions ? WarPartyOrderPool::Actions() : WarPartyOrderPool::Orders();
}
// Asks the pool for its free order without creating it as a side effect of saving.
template <bool Actions>
uint32_t FreeOrders(uint32_t* out, uint32_t capacity) {
  if (OrderPool<Actions>().IsCreated()) return OrderPool<Actions>().FreeIndices(out, capacity);
  // Not made yet: it will hand its records out in index order.
  uint32_t n = 0;
  for (; n < WarPartyOrderPool::kRecords && n < capacity; ++n) out[n] = n;
  return n;
}
// Compares the orders in use with a fresh walk, then puts the free records into the stored order,
// so that later orders take the same records as they would have before the save. A pool not yet
// created can only match a full list in index order.
template <bool Actions>
bool RestoreOrders(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                   uint32_t freeCount) {
  std::vector<uint32_t> now(WarPartyOrderPool::kRecords);
  if (ActiveOrders<Actions>(now.data(), WarPartyOrderPool::kRecords) != activeCount) return false;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return false;
  if (!OrderPool<Actions>().IsCreated()) {
    for (uint32_t i = 0; i < freeCount; ++i)
      if (free[i] != i) return false;
    return freeCount == WarPartyOrderPool::kRecords;
  }
  return OrderPool<Actions>().OrderFree(free, freeCount);
}

}  // namespace

// ---- the block ----

bool AIManager::SaveBlock(Z_ByteWriter& out) {
  // The profile list goes first because ParseBlock needs its count to check the profile index in
  // each player record.
  AIProfileList::Instance().Save(out, false);
  out.WriteU32(ActiveCount());
  for (uint32_t i = 0; i < ActiveCount(); ++i) {
    const AIPlayer& ai = *ActiveAt(i);
    // The index is written here as a key and once more as the first field of the record, and
    // ReadPlayer requires the two to match.
    out.WriteI32(ai.playerIndex);
    WritePlayer(out, ai);
  }
  out.WriteI32(Cursor());
  out.WriteU32(LastUpdateTime());
  return true;
}

// Reads the whole block into the parsed state without changing live players or the live profile
// list. RestoreBlock applies it later, so a damaged block is turned down while the running players
// are still intact.
bool AIManager::ParseBlock(Z_ByteReader& in) {
  Parsed& p = P();
  // Clears an earlier result first, so a parse that fails cannot leave old data marked as present.
  DiscardParsedBlock();
  // A saved game's profile records take their versions from its table.
  AIProfileList::tableWord = &SaveGameHeader::Word;
  // Loaded into a separate list, not into the shared instance, which stays in use until the
  // restore.
  p.profiles = std::make_unique<AIProfileList>();
  if (!p.profiles->Load(in, false)) return Fails("the computer-player profile list does not load");
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (n > kSlots) return Fails("more than nine computer players");
  bool seen[kSlots] = {};
  p.players.resize(n);
  for (SavedPlayer& player : p.players) {
    int32_t key = -1;
    if (!in.ReadI32(key)) return false;
    // Player indices 0..8: the manager's slots; the same twice cannot be added.
    if (key < 0 || uint32_t(key) >= kSlots) return Fails("a computer player's index is outside 0..8");
    // The key is within 0..8 by now, so it can index the array.
    if (seen[key]) return Fails("a computer player's index is stored twice");
    seen[key] = true;
    if (!ReadPlayer(in, key, p.profiles->Count(), player)) return false;
  }
  if (!in.ReadI32(p.cursor) || !in.ReadU32(p.lastUpdateTime)) return false;
  if (p.cursor < 0 || uint32_t(p.cursor) >= kSlots) return Fails("the computer players' cursor is outside 0..8");
  p.present = true;
  return true;
}

// Applies a parsed block. The profile list is replaced before the players are made, because
// RestorePlayer selects a profile by index. Next the manager is created and each player is added
// and filled, and the round robin comes last. There is no rollback: false can leave the manager
// partly filled.
bool AIManager::RestoreBlock() {
  Parsed& p = P();
  if (!p.present) return false;
  AIProfileList& list = AIProfileList::Instance();
  list.Clear();
  list.headerWord = p.profiles->headerWord;
  for (uint32_t i = 0; i < p.profiles->Count(); ++i) list.Add(*p.profiles->GetProfile(i));
  if (!Create()) return Fails("the computer players cannot be created");
  const uint32_t now = AIServices::GameTime();
  uint32_t orderCursor = 0, actionCursor = 0;
  // With a continuity record each computer player takes the slot it had.
  const uint32_t* slots = nullptr;
  uint32_t stored = 0;
  const bool ordered = SaveGameContinuity::StoredActiveOrder(kSlotPoolId, slots, stored);
  // The slots are paired with the players by position, so unequal counts would read past the
  // stored order or leave part of it unused.
  if (ordered && stored != p.players.size()) return Fails("the stored computer-player slots do not match the block");
  for (size_t i = 0; i < p.players.size(); ++i) {
    const SavedPlayer& saved = p.players[i];
    if (ordered && !AddAIInSlot(saved.playerIndex, slots[i]))
      return Fails("a computer player's stored slot is not free");
    // Without a stored order the manager chooses the slot itself.
    if (!ordered && !AddAI(saved.playerIndex)) return Fails("a computer player cannot be added");
    AIPlayer& ai = *GetAIPlayer(saved.playerIndex);
    if (!RestorePlayer(saved, ai, now, orderCursor, actionCursor)) return false;
    // Must follow RestorePlayer, which has just set the profile and the rest of the player's
    // state; asked earlier, the player would answer from its state before the restore.
    ConstructionRules::SetDifficulty(saved.playerIndex, ai.Difficulty());
  }
  return SetRoundRobin(p.cursor, p.lastUpdateTime) || Fails("the computer players' cursor is outside 0..8");
}

void AIManager::DiscardParsedBlock() {
  Parsed& p = P();
  p.present = false;
  p.profiles.reset();
  p.players.clear();
  // Clearing keeps the vector's capacity, so the memory of the parsed records is asked back here
  // as well.
  p.players.shrink_to_fit();
}

// Hooks this code into the continuity record: one section for values the block does not store, and
// four pools whose order of use is kept. Each pool gives functions that list its active and free
// entries and one that puts them back. Those restorers compare against live players, so they
// depend on RestoreBlock having run.
void AIManager::RegisterSavedGameContinuity() {
  SaveGameContinuity::Section rest;
  rest.id = kSectionId;
  rest.write = &WriteRest;
  rest.parse = &ParseRest;
  rest.restore = &RestoreRest;
  SaveGameContinuity::RegisterSection(rest);
  // RestoreBlock looks up this pool's active order by the same id to choose each player's slot,
  // ahead of the pool's own restore function.
  SaveGameContinuity::RegisterPool(kSlotPoolId, kSlots, &ActiveSlotOrder, &FreeSlotOrder, &SlotWord, &RestoreSlotOrder);
  SaveGameContinuity::RegisterPool(kPartyPoolId, kPartySlots, &ActiveParties, &FreeParties, &SlotWord,
                                   &RestoreParties);
  SaveGameContinuity::RegisterPool(saved_war_parties::kOrderPoolId, WarPartyOrderPool::kRecords, &ActiveOrders<false>,
                                   &FreeOrders<false>, &SlotWord, &RestoreOrders<false>);
  SaveGameContinuity::RegisterPool(saved_war_parties::kActionPoolId, WarPartyOrderPool::kRecords,
                                   &ActiveOrders<true>, &FreeOrders<true>, &SlotWord, &RestoreOrders<true>);
}
