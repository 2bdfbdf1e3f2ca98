// The powers' pools and the gear instances' section of a saved game's
// continuity record.
#include "save/SavedPowersContinuity.h"

#include <cmath>
#include <vector>

#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/TechniqueManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "save/SaveGameContinuity.h"
#include "ui/ClockWipeManager.h"

namespace {

// Registers with the continuity record the pools whose active and free orders a save must keep,
// and one section of extra values for gear instances in use. For each pool, callbacks list the
// active slots, list the free slots in order, give a word per slot, and restore the order. A
// restore callback changes only the free order: it first demands that the active order already
// matches the stored one, so the pools' contents must be back before it runs. The ids spell their
// four letters from the low byte up.
constexpr uint32_t kInstancePoolId = 0x534E4947u;  // "GINS"
constexpr uint32_t kSlotPoolId = 0x544C5347u;      // "GSLT"
constexpr uint32_t kSpellPoolId = 0x4C455053u;     // "SPEL"
constexpr uint32_t kBandPoolId = 0x444E4142u;      // "BAND"
constexpr uint32_t kPlacePoolId = 0x57504F50u;     // "POPW"
constexpr uint32_t kGrantPoolId = 0x4E525447u;     // "GTRN"
constexpr uint32_t kWipePoolId = 0x50495747u;   // "GWIP"
constexpr uint32_t kInstanceSectionId = 0x584E4947u;  // "GINX"
constexpr uint32_t kInstances = uint32_t(BattleGearInstancePool::kInstanceCount);
constexpr uint32_t kSlots = uint32_t(BattleGearManager::kSlotCount);
constexpr uint32_t kSpells = uint32_t(GlobalSpellManager::kSpellCount);
constexpr uint32_t kBands = uint32_t(GrowingMagicRadiusManager::kBandCount);
constexpr uint32_t kPlaces = PlaceOfPowerManager::kPoolSize;
constexpr uint32_t kGrants = TechniqueManager::kPoolSize;
constexpr uint32_t kWipes = ClockWipeManager::kPoolSize;
// Per instance: index, last tick, recharge done, location player.
constexpr uint64_t kInstanceRestBytes = 16;

// Stands in for the free order of a pool that is not initialised: the slots in plain index order,
// cut at the capacity. A capacity of 3 and a count of 5 give 0, 1, 2 and return 3.
uint32_t IndexOrder(uint32_t* out, uint32_t capacity, uint32_t count) {
  uint32_t n = 0;
  for (; n < count && n < capacity; ++n) out[n] = n;
  return n;
}

// The stored active order must be the one the block brought back.
bool SameActive(const uint32_t* stored, uint32_t storedCount, const std::vector<uint32_t>& now) {
  // The order counts as well as the members: stored 4, 1 against a current 1, 4 is a mismatch.
  if (storedCount != now.size()) return false;
  for (uint32_t i = 0; i < storedCount; ++i)
    if (stored[i] != now[i]) return false;
  return true;
}

// The word for pools that have nothing of their own to keep per slot. Their restore callbacks
// leave the words parameter unnamed and ignore it.
uint32_t SlotWord(uint32_t slot) { return slot; }

// ---- gear instances ----
std::vector<uint32_t> ActiveInstanceList() {
  // Yields an empty list when the pool is not initialised, so SameActive then passes only if the
  // save had no active instance either. The other pools' lists follow the same rule where they
  // test for initialisation.
  std::vector<uint32_t> out;
  if (BattleGearInstancePool::IsInitialised())
    for (int32_t i : BattleGearInstancePool::InUse()) out.push_back(uint32_t(i));
  return out;
}
uint32_t ActiveInstances(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> active = ActiveInstanceList();
  uint32_t n = 0;
  for (uint32_t i : active)
    if (n < capacity) out[n++] = i;
  return n;
}
uint32_t FreeInstances(uint32_t* out, uint32_t capacity) {
  if (!BattleGearInstancePool::IsInitialised()) return IndexOrder(out, capacity, kInstances);
  return BattleGearInstancePool::FreeOrder(out, capacity);
}
uint32_t InstanceWord(uint32_t slot) {
  const BattleGearInstance* g = BattleGearInstancePool::GetInstance(int32_t(slot));
  // The use number travels with the free order, so a freed instance gets back the number it had as
  // well as its place in the queue. An index with no instance gives 0.
  return g ? g->useNumber : 0;
}
bool RestoreInstanceOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                          uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActiveInstanceList())) return false;
  // Nothing is left to order without a pool, and by now the stored active list is known to be
  // empty, so this counts as success.
  if (!BattleGearInstancePool::IsInitialised()) return true;
  // Unlike the slots, spells, bands, places and grants, instances hand their words on here,
  // because those words are the use numbers.
  return BattleGearInstancePool::OrderFree(free, words, freeCount);
}

// ---- gear slots ----
std::vector<uint32_t> ActiveSlotList() {
  std::vector<uint32_t> out;
  if (BattleGearManager::IsInitialised())
    for (int32_t i : BattleGearManager::UsedSlots()) out.push_back(uint32_t(i));
  return out;
}
uint32_t ActiveSlots(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> active = ActiveSlotList();
  uint32_t n = 0;
  for (uint32_t i : active)
    if (n < capacity) out[n++] = i;
  return n;
}
uint32_t FreeSlots(uint32_t* out, uint32_t capacity) {
  if (!BattleGearManager::IsInitialised()) return IndexOrder(out, capacity, kSlots);
  return BattleGearManager::FreeOrder(out, capacity);
}
// The unnamed parameter holds the words from SlotWord, which merely repeat the slot numbers. It
// stays in the signature because the pools register callbacks of one shape.
bool RestoreSlotOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                      uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActiveSlotList())) return false;
  if (!BattleGearManager::IsInitialised()) return true;
  return BattleGearManager::OrderFree(free, freeCount);
}

// ---- spells ----
std::vector<uint32_t> ActiveSpellList() {
  std::vector<uint32_t> out;
  if (GlobalSpellManager::IsInitialised())
    for (auto* n = GlobalSpellManager::RunningList().Head(); n; n = n->next) out.push_back(uint32_t(n->value->index));
  return out;
}
uint32_t ActiveSpells(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> active = ActiveSpellList();
  uint32_t n = 0;
  for (uint32_t i : active)
    if (n < capacity) out[n++] = i;
  return n;
}
uint32_t FreeSpells(uint32_t* out, uint32_t capacity) {
  if (!GlobalSpellManager::IsInitialised()) return IndexOrder(out, capacity, kSpells);
  return GlobalSpellManager::FreeOrder(out, capacity);
}
bool RestoreSpellOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                       uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActiveSpellList())) return false;
  if (!GlobalSpellManager::IsInitialised()) return true;
  return GlobalSpellManager::OrderFree(free, freeCount);
}

// ---- bands ----
std::vector<uint32_t> ActiveBandList() {
  std::vector<uint32_t> out;
  if (GrowingMagicRadiusManager::IsInitialised())
    for (auto* n = GrowingMagicRadiusManager::ActiveList().Head(); n; n = n->next)
      out.push_back(uint32_t(n->value->index));
  return out;
}
uint32_t ActiveBands(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> active = ActiveBandList();
  uint32_t n = 0;
  for (uint32_t i : active)
    if (n < capacity) out[n++] = i;
  return n;
}
uint32_t FreeBands(uint32_t* out, uint32_t capacity) {
  if (!GrowingMagicRadiusManager::IsInitialised()) return IndexOrder(out, capacity, kBands);
  uint32_t n = 0;
  // The free list is walked here directly from its head, while the other managers are asked for
  // their FreeOrder. The order found is the one that OrderFree is given back on a load.
  for (auto* node = GrowingMagicRadiusManager::FreeList().Head(); node && n < capacity; node = node->next)
    out[n++] = uint32_t(node->value->index);
  return n;
}
bool RestoreBandOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                      uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActiveBandList())) return false;
  if (!GrowingMagicRadiusManager::IsInitialised()) return true;
  return GrowingMagicRadiusManager::OrderFree(free, freeCount);
}

// ---- places of power ----
std::vector<uint32_t> ActivePlaceList() {
  std::vector<uint32_t> out;
  if (PlaceOfPowerManager::IsInitialised())
    for (const PlaceOfPower* p = PlaceOfPowerManager::First(); p; p = PlaceOfPowerManager::Next(p))
      out.push_back(uint32_t(p->index));
  return out;
}
uint32_t ActivePlaces(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> active = ActivePlaceList();
  uint32_t n = 0;
  for (uint32_t i : active)
    if (n < capacity) out[n++] = i;
  return n;
}
uint32_t FreePlaces(uint32_t* out, uint32_t capacity) {
  if (!PlaceOfPowerManager::IsInitialised()) return IndexOrder(out, capacity, kPlaces);
  return PlaceOfPowerManager::FreeOrder(out, capacity);
}
bool RestorePlaceOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                       uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActivePlaceList())) return false;
  if (!PlaceOfPowerManager::IsInitialised()) return true;
  return PlaceOfPowerManager::OrderFree(free, freeCount);
}

// ---- technique grants ----
std::vector<uint32_t> ActiveGrantList() {
  // The vector is made as large as the pool so that ActiveOrder can write straight into it, then
  // shortened to the number written. With 3 active grants it ends with 3 entries.
  std::vector<uint32_t> out(kGrants);
  out.resize(TechniqueManager::ActiveOrder(out.data(), kGrants));
  return out;
}
uint32_t ActiveGrants(uint32_t* out, uint32_t capacity) { return TechniqueManager::ActiveOrder(out, capacity); }
uint32_t FreeGrants(uint32_t* out, uint32_t capacity) {
  if (!TechniqueManager::IsInitialised()) return IndexOrder(out, capacity, kGrants);
  return TechniqueManager::FreeOrder(out, capacity);
}
bool RestoreGrantOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                       uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActiveGrantList())) return false;
  if (!TechniqueManager::IsInitialised()) return true;
  return TechniqueManager::OrderFree(free, freeCount);
}

// ---- clock wipes: slot = key; a free entry's word is its generation ----
std::vector<uint32_t> ActiveWipeList() {
  std::vector<uint32_t> out;
  const ClockWipeManager& m = ClockWipeManager::Global();
  if (m.IsInitialized())
    for (auto* n = m.Running().Head(); n; n = n->next) out.push_back(uint32_t(n->value->key));
  return out;
}
uint32_t ActiveWipes(uint32_t* out, uint32_t capacity) {
  const std::vector<uint32_t> active = ActiveWipeList();
  uint32_t n = 0;
  for (uint32_t i : active)
    if (n < capacity) out[n++] = i;
  return n;
}
uint32_t FreeWipes(uint32_t* out, uint32_t capacity) {
  const ClockWipeManager& m = ClockWipeManager::Global();
  if (!m.IsInitialized()) return IndexOrder(out, capacity, kWipes);
  return m.FreeOrder(out, capacity);
}
uint32_t WipeWord(uint32_t slot) {
  const ClockWipe* e = ClockWipeManager::Global().Entry(int32_t(slot));
  // The generation is saved so that a free entry resumes from the same number after a load;
  // RestoreWipeOrder passes it to OrderFree with the slot.
  return e ? e->generation : 0;
}
bool RestoreWipeOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                      uint32_t freeCount) {
  if (!SameActive(active, activeCount, ActiveWipeList())) return false;
  if (!ClockWipeManager::Global().IsInitialized()) return true;
  return ClockWipeManager::Global().OrderFree(free, words, freeCount);
}

// ---- the gear instances' section ----
struct InstanceRest {
  uint32_t index = 0, lastTick = 0;
  float rechargeDone = 0.0f;
  int32_t locationPlayer = -1;
};
// Holds the parsed section between ParseInstanceRest and RestoreInstanceRest. The parse clears it
// before reading, and a completed restore clears it again.
std::vector<InstanceRest>& ParsedRest() {
  static std::vector<InstanceRest> rest;
  return rest;
}

void WriteInstanceRest(Z_ByteWriter& out) {
  const std::vector<uint32_t> active = ActiveInstanceList();
  out.WriteU32(uint32_t(active.size()));
  for (uint32_t i : active) {
    // The index comes from the pool's own list of instances in use, which is why the pointer is
    // dereferenced without a test.
    const BattleGearInstance& g = *BattleGearInstancePool::GetInstance(int32_t(i));
    out.WriteU32(i);
    out.WriteU32(g.lastTick);
    out.WriteF32(g.RechargeDone());
    out.WriteI32(g.ownerLocationPlayer);
  }
}

bool ParseInstanceRest(Z_ByteReader& in) {
  std::vector<InstanceRest>& rest = ParsedRest();
  rest.clear();
  uint32_t n = 0;
  // The count is limited by the pool and by the bytes left before anything is allocated. Five
  // instances, for example, need 80 bytes.
  if (!in.ReadU32(n) || n > kInstances || !in.CanRead(n, kInstanceRestBytes)) return false;
  std::vector<uint8_t> seen(kInstances, 0);
  rest.resize(n);
  for (InstanceRest& r : rest) {
    // These reads are not tested one by one, since CanRead has already shown that the bytes for n
    // records are there; Ok at the end covers the reader's state.
    in.ReadU32(r.index);
    in.ReadU32(r.lastTick);
    in.ReadF32(r.rechargeDone);
    in.ReadI32(r.locationPlayer);
    // The range test comes first, so the short-circuit keeps a bad index away from seen. The
    // increment returns the old value and so rejects an index named twice, and -1 is allowed as
    // the location player along with 0 to 9.
    if (r.index >= kInstances || seen[r.index]++ || !std::isfinite(r.rechargeDone) || r.locationPlayer < -1 ||
        r.locationPlayer > 9)
      return false;
  }
  return in.Ok();
}

// Each instance the section names must be one the block brought back.
bool RestoreInstanceRest() {
  for (const InstanceRest& r : ParsedRest()) {
    BattleGearInstance* g = BattleGearInstancePool::GetInstance(int32_t(r.index));
    // An instance that is not in use means the section and the restored pool disagree, so the load
    // fails here instead of writing values into a free slot.
    if (!g || !g->InUse()) return false;
    g->lastTick = r.lastTick;
    g->SetRechargeDone(r.rechargeDone);
    g->ownerLocationPlayer = r.locationPlayer;
  }
  ParsedRest().clear();
  return true;
}

}  // namespace

// Ties each pool's id and size to its callbacks. Only the instances and the clock wipes pass a
// word function of their own, matching the two restore callbacks that use the words.
void SavedPowersContinuity::Register() {
  SaveGameContinuity::RegisterPool(kInstancePoolId, kInstances, &ActiveInstances, &FreeInstances, &InstanceWord,
                                   &RestoreInstanceOrder);
  SaveGameContinuity::RegisterPool(kSlotPoolId, kSlots, &ActiveSlots, &FreeSlots, &SlotWord, &RestoreSlotOrder);
  SaveGameContinuity::RegisterPool(kSpellPoolId, kSpells, &ActiveSpells, &FreeSpells, &SlotWord, &RestoreSpellOrder);
  SaveGameContinuity::RegisterPool(kBandPoolId, kBands, &ActiveBands, &FreeBands, &SlotWord, &RestoreBandOrder);
  SaveGameContinuity::RegisterPool(kPlacePoolId, kPlaces, &ActivePlaces, &FreePlaces, &SlotWord, &RestorePlaceOrder);
  SaveGameContinuity::RegisterPool(kGrantPoolId, kGrants, &ActiveGrants, &FreeGrants, &SlotWord, &RestoreGrantOrder);
  SaveGameContinuity::RegisterPool(kWipePoolId, kWipes, &ActiveWipes, &FreeWipes, &WipeWord, &RestoreWipeOrder);
  SaveGameContinuity::Section section;
  // The section's three steps share the record layout: what WriteInstanceRest writes,
  // ParseInstanceRest reads into scratch and RestoreInstanceRest applies.
  section.id = kInstanceSectionId;
  section.write = &WriteInstanceRest;
  section.parse = &ParseInstanceRest;
  section.restore = &RestoreInstanceRest;
  SaveGameContinuity::RegisterSection(section);
}
