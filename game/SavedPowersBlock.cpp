/*
 * Fills the hooks of the battle gear's saved-game block with two things kept outside it: the range
 * marker's decal pool and the deferred event queue. Each is parsed into a static vector, which the
 * restore hook hands to the live pool or queue and the discard hook empties. The queue is also
 * registered with the continuity record as a pool of records, so that the order of its free
 * records can be put back too.
 */
#include "game/SavedPowersBlock.h"

#include <cstdint>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/BattleGearRangeIndicator.h"
#include "game/DeferredEventQueue.h"
#include "game/GroundDecalPool.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBattleGear.h"
#include "save/SavedPowersContinuity.h"

namespace {

// The marker pool's parsed decals, put back at the restore.
std::vector<GroundDecalPool::ParsedDecal>& ParsedDecals() {
  static std::vector<GroundDecalPool::ParsedDecal> decals;
  return decals;
}

// Without a pool a lone zero stands in for the decal record, the one count ParsePool accepts when
// it has no pool either.
void WritePool(Z_ByteWriter& out) {
  if (GroundDecalPool* pool = BattleGearRangeIndicator::Pool())
    pool->Save(out);
  else
    out.WriteU32(0);
}

// The scratch is emptied first, so a parse that fails leaves no decals of an earlier file. Without
// a pool a count of 3, say, is refused, since nothing could take the decals.
bool ParsePool(Z_ByteReader& in) {
  ParsedDecals().clear();
  if (const GroundDecalPool* pool = BattleGearRangeIndicator::Pool())
    return pool->Parse(in, ParsedDecals(), &SaveGameBlocks::Fail);
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (n == 0) return true;
  SaveGameBlocks::Fail("gear marker decals without a marker pool");
  return false;
}

// Looks in the parsed decals, not in the live pool, so a marker's slot can be checked before
// anything is restored. The 64-bit compare keeps a slot of -1 from matching an unsigned
// 0xFFFFFFFF.
bool HasDecal(int32_t slot) {
  for (const GroundDecalPool::ParsedDecal& d : ParsedDecals())
    if (int64_t(d.slot) == slot) return true;
  return false;
}

// The deferred events' parsed records, put back at the restore.
std::vector<DeferredEventQueue::Event>& ParsedEvents() {
  static std::vector<DeferredEventQueue::Event> events;
  return events;
}

bool ParseEvents(Z_ByteReader& in) {
  return DeferredEventQueue::Parse(in, SaveGameHeader::Word(DeferredEventQueue::kQueueWord),
                                   SaveGameHeader::Word(DeferredEventQueue::kEventWord), ParsedEvents(),
                                   &SaveGameBlocks::Fail);
}

bool RestoreEvents() {
  if (DeferredEventQueue::Instance().Load(ParsedEvents())) return true;
  SaveGameBlocks::Fail("the deferred events do not load");
  return false;
}

// The deferred events' records: the pending ones in list order, the free
// ones in the order scheduling takes them.
constexpr uint32_t kEventPoolId = 0x54564544u;  // "DEVT"

std::vector<uint32_t> PendingList() {
  std::vector<uint32_t> out;
  for (auto* n = DeferredEventQueue::Instance().Pending().Head(); n; n = n->next) out.push_back(n->value->id);
  return out;
}
// Answers the number of ids written, not the number pending: with 7, 4 and 9 pending and room for
// two, out gets 7 and 4 and the answer is 2.
uint32_t PendingEvents(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> pending = PendingList();
  uint32_t n = 0;
  for (uint32_t id : pending)
    if (n < capacity) out[n++] = id;
  return n;
}
uint32_t FreeEvents(uint32_t* out, uint32_t capacity) {
  const DeferredEventQueue& queue = DeferredEventQueue::Instance();
  if (queue.FreeCount() + queue.PendingCount() != DeferredEventQueue::kRecordCount) {
    // A queue never set up: every record free, in id order.
    uint32_t n = 0;
    for (; n < DeferredEventQueue::kRecordCount && n < capacity; ++n) out[n] = n;
    return n;
  }
  return queue.FreeOrder(out, capacity);
}
uint32_t EventWord(uint32_t id) { return id; }
// Only the free records are put in order here. The pending list must already stand as saved, so
// the events have to be restored first: 3, 8 in the file against 8, 3 in the queue fails.
bool RestoreEventOrder(const uint32_t* pending, uint32_t pendingCount, const uint32_t* free, const uint32_t*,
                       uint32_t freeCount) {
  if (PendingList() != std::vector<uint32_t>(pending, pending + pendingCount)) return false;
  DeferredEventQueue& queue = DeferredEventQueue::Instance();
  // Counts that do not add up mean a queue never set up, as in FreeEvents. It has no free list to
  // order, so it passes only when the file had nothing pending.
  if (queue.FreeCount() + queue.PendingCount() != DeferredEventQueue::kRecordCount) return pendingCount == 0;
  return queue.OrderFree(free, freeCount);
}

// The answer tells whether the decals went back, found whether the marker took up its own again. A
// marker of -1 has no decal, so that restore succeeds with found false.
bool RestorePool(int32_t marker, bool& found) {
  found = false;
  GroundDecalPool* pool = BattleGearRangeIndicator::Pool();
  if (!pool) return ParsedDecals().empty();
  // The pool is refilled before the marker adopts its slot, because the slot names one of the
  // decals just put back.
  if (!pool->Restore(ParsedDecals())) return false;
  found = marker != -1 && BattleGearRangeIndicator::AdoptDecal(marker);
  return true;
}

}  // namespace

void SavedPowersBlock::Register() {
  SavedBattleGear::MarkerPool pool;
  pool.write = &WritePool;
  pool.markerSlot = &BattleGearRangeIndicator::DecalSlot;
  pool.parse = &ParsePool;
  pool.hasDecal = &HasDecal;
  pool.restore = &RestorePool;
  pool.discard = [] { ParsedDecals().clear(); };
  SavedBattleGear::SetMarkerPool(pool);
  SavedBattleGear::EventQueue events;
  events.write = [](Z_ByteWriter& out) { DeferredEventQueue::Instance().Save(out); };
  events.parse = &ParseEvents;
  events.restore = &RestoreEvents;
  events.discard = [] { ParsedEvents().clear(); };
  SavedBattleGear::SetEventQueue(events);
  SavedPowersContinuity::Register();
  SaveGameContinuity::RegisterPool(kEventPoolId, DeferredEventQueue::kRecordCount, &PendingEvents, &FreeEvents,
                                   &EventWord, &RestoreEventOrder);
  SaveGameBlocks::Register(9, &SavedBattleGear::WriteBlock, &SavedBattleGear::ParseBlock,
                           &SavedBattleGear::RestoreBlock, &SavedBattleGear::DiscardBlock);
}
