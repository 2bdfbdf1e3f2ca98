// Block 13 of saved games: the order of its five records, the resets before
// the restore, the weapons' after-load step, and the continuity record's part
// of the block (the pools' slot orders and the building field the record has
// no slot for).
#include "save/SavedBuildingsBlock.h"

#include <bit>
#include <memory>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingViewServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/GhostBuilding.h"
#include "buildings/GhostBuildingManager.h"
#include "buildings/VisualBuilding.h"
#include "buildings/VisualBuildingManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_ModelInstance.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBuildingRecords.h"

namespace saved_buildings {

// A header word of zero counts as version 1, so a record whose word was left unset still passes
// the version check in Parse and is read as the oldest layout.
uint32_t Version(uint32_t word) {
  const uint32_t v = SaveGameHeader::Word(word);
  return v == 0 ? 1 : v;
}

// Hands the reason to SaveGameBlocks and yields false, so a reader can report and leave in one
// return statement.
bool Fail(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// The count is tested against max and against the bytes left before the resize, so a damaged count
// cannot cause a huge allocation. A count of 5, for example, needs 20 more bytes. A plain false
// means the reader itself failed; Fail is for bytes that were read but hold a bad value.
bool ReadList(Z_ByteReader& in, uint32_t max, std::vector<uint32_t>& out, const char* tooMany) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (n > max) return Fail(tooMany);
  if (!in.CanRead(n, 4)) return Fail("a list's count is beyond the bytes left");
  out.resize(n);
  for (uint32_t& v : out) in.ReadU32(v);
  return in.Ok();
}

void WriteList(Z_ByteWriter& out, const std::vector<uint32_t>& list) {
  out.WriteU32(static_cast<uint32_t>(list.size()));
  for (uint32_t v : list) out.WriteU32(v);
}

// kNone passes as "no object". Any other handle must have its top four bits clear, be of the
// wanted kind, and have its slot and generation within range, so that it can index a pool later.
bool HandleOfKind(uint32_t handle, uint32_t kind) {
  if (handle == kNone) return true;
  return (handle >> 28) == 0 && object_handle::KindOf(handle) == kind &&
         object_handle::SlotOf(handle) < object_handle::PoolLimit(kind) &&
         object_handle::GenerationOf(handle) < object_handle::kGenerationCount;
}

// The kind is checked against kKindCount before PoolLimit is asked about it, and a kind with no
// pool is refused. HandleOfKind then checks the slot and generation.
bool AnyHandle(uint32_t handle) {
  if (handle == kNone) return true;
  const uint32_t kind = object_handle::KindOf(handle);
  return kind < object_handle::kKindCount && object_handle::PoolLimit(kind) > 0 && HandleOfKind(handle, kind);
}

// The model is loaded into a throwaway instance to prove that it parses and to find where it ends.
// What is kept is the raw span from start to the reader's new position, so no live model is
// touched during the parse.
bool ReadModel(Z_ByteReader& in, std::vector<uint8_t>& bytes, const char* check) {
  const uint64_t start = in.Tell();
  auto scratch = std::make_unique<Z_ModelInstance>();
  if (!scratch->Load(in)) return in.Ok() ? Fail(check) : false;
  bytes.assign(in.Data() + start, in.Data() + in.Tell());
  return true;
}

// A missing model is written as a default-constructed one, so the stream has a model at this place
// either way and ReadModel needs no flag.
bool WriteModel(Z_ByteWriter& out, const Z_ModelInstance* model) {
  if (model) return model->Save(out);
  return Z_ModelInstance().Save(out);
}

// True when block 2 has both a writer and a restore registered; with just one of them a decal
// could not make the round trip through a save.
bool DecalsKept() {
  const SaveGameBlocks::Entry* e = SaveGameBlocks::At(SaveGameBlocks::PositionOf(2));
  return e && e->writer && e->restore;
}

// The conditional covers the whole && chain: the handle is returned if it is set, the view offers
// decalExists and that call confirms it. In every other case the result is kNone.
uint32_t KeptDecal(uint32_t handle) {
  const BuildingViewServices& view = BuildingViewServices::Installed();
  return handle != kNone && view.decalExists && view.decalExists(handle) ? handle : kNone;
}

// These two convert by bit pattern, not by value, so a float comes back exactly as it was,
// including negative zero.
uint32_t Bits(float f) { return std::bit_cast<uint32_t>(f); }
float Float(uint32_t bits) { return std::bit_cast<float>(bits); }

}  // namespace saved_buildings

using namespace saved_buildings;

namespace {

// The one scratch block that Parse fills, Restore reads and Discard empties. It is built on first
// use.
Block& Parsed() {
  static Block block;
  return block;
}
// Set as the last step of a successful Parse and cleared by Discard, so Restore refuses a scratch
// block that was only partly filled.
bool g_present = false;

// Every pool of the block empty, as a fresh level has them, before the
// stored things take their slots.
bool ResetPools() {
  if (!BuildingManager::IsSetUp()) {
    if (!BuildingManager::Create()) return false;
  } else {
    BuildingManager::ResetLevel();
  }
  if (!BuildingWeaponPool::IsCreated()) {
    if (!BuildingWeaponPool::Create()) return false;
  } else {
    BuildingWeaponPool::ResetLevel();
  }
  if (!CatapultManager::IsCreated()) {
    if (!CatapultManager::Create()) return false;
  } else {
    CatapultManager::Reset();
  }
  if (!GhostBuildingManager::IsInitialised()) {
    if (!GhostBuildingManager::Init()) return false;
  } else {
    GhostBuildingManager::LevelReset();
  }
  // The visuals go one by one: the manager's level reset would also drop
  // the gather and marker models the loader made before this block.
  if (!VisualBuildingManager::IsInitialised()) {
    if (!VisualBuildingManager::Init()) return false;
  } else {
    // Each slot's handle is passed back through Get, and a slot for which Get gives nothing is
    // skipped.
    for (uint32_t i = 0; i < VisualBuildingManager::kPoolSize; ++i)
      if (VisualBuilding* v = VisualBuildingManager::Get(VisualBuildingManager::Slot(i)->GetHandle()))
        VisualBuildingManager::RemoveVisual(v);
  }
  return true;
}

}  // namespace

// The order here must stay the one Parse reads in: weapons, catapults, ghosts, manager, visuals.
bool SavedBuildingsBlock::Write(Z_ByteWriter& out) {
  WriteWeapons(out);
  WriteCatapults(out);
  WriteGhosts(out);
  WriteManager(out);
  WriteVisuals(out);
  return true;
}

bool SavedBuildingsBlock::Parse(Z_ByteReader& in) {
  // The old scratch goes first, so a parse that fails below cannot leave an earlier save ready to
  // restore.
  Discard();
  Block& b = Parsed();
  if (Version(kBuildingWord) > kBuildingVersion || Version(kEntryWord) > kEntryVersion ||
      Version(kGhostWord) > kGhostVersion || Version(kCatapultWord) > kCatapultVersion ||
      Version(kCatapultManagerWord) > kCatapultManagerVersion || Version(kVisualWord) > kVisualVersion)
    return Fail("a building record's version is newer than this program's");
  if (!ParseWeapons(in, b.weapons) || !ParseCatapults(in, b.catapults) || !ParseGhosts(in, b.ghosts) ||
      !ParseManager(in, b.manager) || !ParseVisuals(in, b.visuals))
    return false;
  // What only the whole block can tell: each catapult a building names is
  // one of this block's, each weapon is carried by at most one building and
  // names it back.
  std::vector<int32_t> weaponOwner(BuildingWeaponPool::kCount, -1);
  // In weaponOwner, -1 means no such active weapon, -2 active but not yet claimed, and 0 or more
  // the index of the carrying building. With weapons 3 and 7 stored, building 0 listing 3 turns
  // entry 3 from -2 to 0, and a second listing of 3 then fails. The index is used unchecked here,
  // so ParseWeapons has to keep w.id below kCount.
  for (const Weapon& w : b.weapons) weaponOwner[w.id] = -2;
  for (size_t i = 0; i < b.manager.buildings.size(); ++i) {
    const BuildingRec& r = b.manager.buildings[i];
    if (r.hasCatapult) {
      bool found = false;
      for (const CatapultRec& c : b.catapults.records) found = found || int32_t(c.id) == r.catapult;
      if (!found) return Fail("a building's catapult is not one of the block's");
    }
    for (uint32_t id : r.weapons) {
      // The range test must come first, as it guards the lookup after it.
      if (id >= BuildingWeaponPool::kCount || weaponOwner[id] != -2) return Fail("a building's weapon is not an active one or is carried twice");
      weaponOwner[id] = int32_t(i);
    }
  }
  for (const Weapon& w : b.weapons) {
    const int32_t owner = weaponOwner[w.id];
    // A weapon still at -2 is carried by no building and passes here, whatever building it names.
    if (owner >= 0 && b.manager.buildings[size_t(owner)].handle != w.building)
      return Fail("a weapon names another building than the one that carries it");
  }
  g_present = true;
  return true;
}

bool SavedBuildingsBlock::Restore() {
  if (!g_present) return false;
  const Block& b = Parsed();
  // From this step on the running pools are changed. A later failure returns false without putting
  // the old contents back.
  if (!ResetPools()) return Fail("the building pools cannot be set up");
  // The weapons and catapults take their slots in stored order first (their
  // active lists are the tick's order); the buildings then bind them.
  if (!RestoreWeapons(b.weapons) || !RestoreCatapults(b.catapults) || !RestoreGhosts(b.ghosts) ||
      !RestoreManager(b.manager, b) || !RestoreVisuals(b.visuals))
    return false;
  // Runs last because this step needs the visuals back in place.
  WeaponsAfterLoad();
  return true;
}

void SavedBuildingsBlock::Discard() {
  Parsed() = Block{};
  g_present = false;
}

// Folds each value in byte by byte, lowest byte first, with an xor and a multiply, so the result
// depends on the order of the mix calls. Buildings and ghosts are walked by slot index, which
// keeps list order out of the digest. Changing what is mixed, or its order, changes every digest.
uint64_t SavedBuildingsBlock::Digest(bool withGhosts) {
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    for (int i = 0; i < 8; ++i) {
      h ^= (v >> (8 * i)) & 0xFF;
      h *= 1099511628211ull;
    }
  };
  for (uint32_t i = 0; i < BuildingManager::kPoolSize && BuildingManager::IsSetUp(); ++i) {
    Building* bd = BuildingManager::Slot(i);
    if (!bd || bd->GetState() == Building::kFree) continue;
    mix(bd->GetHandle());
    mix(Bits(bd->GetHitPoints()));
    mix(uint32_t(bd->GetState()));
    ProductionQueue& q = bd->Queue();
    // The count sits in the low half and the running flag in bit 32: three entries in a running
    // queue give 0x100000003.
    mix(q.Count() | uint64_t(q.IsRunning()) << 32);
    mix(q.GetStartTime());
    // The casts through uint32_t keep a negative id from spreading its sign bits over the kind in
    // the upper half.
    for (uint32_t k = 0; k < q.Count(); ++k) mix(uint64_t(uint32_t(q.At(k)->kind)) << 32 | uint32_t(q.At(k)->id));
  }
  if (withGhosts && GhostBuildingManager::IsInitialised())
    for (uint32_t i = 0; i < GhostBuildingManager::kPoolSize; ++i)
      if (GhostBuilding* g = GhostBuildingManager::Get(GhostBuildingManager::Slot(i)->GetHandle())) {
        mix(g->GetHandle());
        mix(uint64_t(uint32_t(g->GetType())) << 32 | uint32_t(g->GetState()));
      }
  return h;
}

// ---- the continuity record ----
namespace {

constexpr uint32_t kBuildingSectionId = 0x58444C42u;  // "BLDX"

// The construction look each live building last showed: the next change of
// look is told by it, and the record has no slot for it.
void WriteBuildingRest(Z_ByteWriter& out) {
  // The live buildings are gathered first because their count has to be written ahead of them.
  std::vector<const Building*> live;
  for (uint32_t i = 0; i < BuildingManager::kPoolSize && BuildingManager::IsSetUp(); ++i)
    if (Building* b = BuildingManager::Slot(i); b && b->GetState() != Building::kFree) live.push_back(b);
  out.WriteU32(static_cast<uint32_t>(live.size()));
  for (const Building* b : live) {
    out.WriteU32(b->GetHandle());
    out.WriteI32(SavedBuildingAccess::ConstructionLook(*b));
  }
}

// Holds handle and look pairs between ParseBuildingRest and RestoreBuildingRest.
std::vector<std::pair<uint32_t, int32_t>>& RestLooks() {
  static std::vector<std::pair<uint32_t, int32_t>> looks;
  return looks;
}

bool ParseBuildingRest(Z_ByteReader& in) {
  uint32_t n = 0;
  // The 8 is the size of one entry, a 4-byte handle and a 4-byte look, and must follow
  // WriteBuildingRest if an entry grows.
  if (!in.ReadU32(n) || n > BuildingManager::kPoolSize || !in.CanRead(n, 8)) return false;
  RestLooks().resize(n);
  for (auto& [handle, look] : RestLooks()) in.ReadU32(handle), in.ReadI32(look);
  return in.Ok();
}

// Needs the buildings already restored. The full handle must match the one in the slot, so a look
// cannot land on a different building that took the same slot. A live building missing from the
// list keeps its look and is no error.
bool RestoreBuildingRest() {
  for (const auto& [handle, look] : RestLooks()) {
    if (object_handle::KindOf(handle) != object_handle::kBuilding) return false;
    Building* b = BuildingManager::Slot(object_handle::SlotOf(handle));
    if (!b || b->GetHandle() != handle || b->GetState() == Building::kFree) return false;
    SavedBuildingAccess::SetConstructionLook(*b, look);
  }
  RestLooks().clear();
  return true;
}

// ---- the pools' slot orders: the building slots with their last handles,
// the weapons' and the catapults' free orders (the next building, weapon or
// catapult is taken from the head) ----
constexpr uint32_t kBuildingPoolId = 0x47444C42u;  // "BLDG"
constexpr uint32_t kWeaponPoolId = 0x4E505742u;    // "BWPN"
constexpr uint32_t kCatapultPoolId = 0x4C505443u;  // "CTPL"
constexpr uint32_t kGhostPoolId = 0x54534847u;     // "GHST"
constexpr uint32_t kVisualPoolId = 0x444C4256u;    // "VBLD"

// The stored active order is the one the restore made: anything else
// (another program's pools) fails the load.
bool SameActive(const uint32_t* stored, uint32_t storedCount, const uint32_t* now, uint32_t nowCount) {
  if (storedCount != nowCount) return false;
  for (uint32_t i = 0; i < nowCount; ++i)
    if (stored[i] != now[i]) return false;
  return true;
}

// Stands in for the free order of a pool that is not set up: slots 0, 1, 2 and so on, cut at the
// capacity. A count of 4 with room for 3 writes 0, 1, 2 and returns 3.
uint32_t IndexOrder(uint32_t* out, uint32_t capacity, uint32_t count) {
  uint32_t n = 0;
  for (; n < count && n < capacity; ++n) out[n] = n;
  return n;
}

uint32_t ActiveBuildings(uint32_t* out, uint32_t capacity) { return BuildingManager::LiveSlotOrder(out, capacity); }
uint32_t FreeBuildings(uint32_t* out, uint32_t capacity) {
  if (!BuildingManager::IsSetUp()) return IndexOrder(out, capacity, BuildingManager::kPoolSize);
  return BuildingManager::FreeSlotOrder(out, capacity);
}
// Gives the slot's last handle with the inactive bit cleared. Without a building to ask, the word
// is made from the kind and the slot number alone.
uint32_t BuildingWord(uint32_t slot) {
  const Building* b = BuildingManager::IsSetUp() ? BuildingManager::Slot(slot) : nullptr;
  return b ? b->GetHandle() & ~object_handle::kInactiveBit : (object_handle::kBuilding << object_handle::kKindShift | slot);
}
bool RestoreBuildingOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                          uint32_t freeCount) {
  std::vector<uint32_t> now(BuildingManager::kPoolSize);
  // ActiveBuildings fills the buffer and returns its count while the arguments are evaluated, so
  // SameActive compares finished data. The free slots are reordered only after the active order
  // has matched.
  if (!SameActive(active, activeCount, now.data(), ActiveBuildings(now.data(), BuildingManager::kPoolSize))) return false;
  return BuildingManager::OrderFreeSlots(free, words, freeCount);
}

uint32_t ActiveWeapons(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  // A pool that is not created gives a null head, so the loop does not run and the count is 0.
  for (auto* node = BuildingWeaponPool::IsCreated() ? BuildingWeaponPool::ActiveList().Head() : nullptr;
       node && n < capacity; node = node->next)
    out[n++] = node->value->poolIndex;
  return n;
}
uint32_t FreeWeapons(uint32_t* out, uint32_t capacity) {
  if (!BuildingWeaponPool::IsCreated()) return IndexOrder(out, capacity, BuildingWeaponPool::kCount);
  uint32_t n = 0;
  for (auto* node = BuildingWeaponPool::FreeList().Head(); node && n < capacity; node = node->next)
    out[n++] = node->value->poolIndex;
  return n;
}
// The weapon and catapult restores ignore their words, so the slot number itself fills that place.
uint32_t SlotWord(uint32_t slot) { return slot; }
bool RestoreWeaponOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                        uint32_t freeCount) {
  std::vector<uint32_t> now(BuildingWeaponPool::kCount);
  if (!SameActive(active, activeCount, now.data(), ActiveWeapons(now.data(), BuildingWeaponPool::kCount))) return false;
  return BuildingWeaponPool::OrderFreeList(free, freeCount);
}

uint32_t ActiveCatapults(uint32_t* out, uint32_t capacity) {
  return CatapultManager::IsCreated() ? CatapultManager::ActiveOrder(out, capacity) : 0;
}
uint32_t FreeCatapults(uint32_t* out, uint32_t capacity) {
  if (!CatapultManager::IsCreated()) return IndexOrder(out, capacity, CatapultManager::kCatapultCount);
  return CatapultManager::FreeOrder(out, capacity);
}
bool RestoreCatapultOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                          uint32_t freeCount) {
  uint32_t now[CatapultManager::kCatapultCount];
  if (!SameActive(active, activeCount, now, ActiveCatapults(now, CatapultManager::kCatapultCount))) return false;
  return CatapultManager::OrderFree(free, freeCount);
}

}  // namespace

// Weapons, catapults and buildings have their active order compared and just their free order set;
// the ghost and visual managers are handed both orders through RestoreSlotOrders.
void SavedBuildingsBlock::RegisterContinuity() {
  SaveGameContinuity::RegisterPool(kBuildingPoolId, BuildingManager::kPoolSize, &ActiveBuildings, &FreeBuildings,
                                   &BuildingWord, &RestoreBuildingOrder);
  SaveGameContinuity::RegisterPool(kWeaponPoolId, BuildingWeaponPool::kCount, &ActiveWeapons, &FreeWeapons, &SlotWord,
                                   &RestoreWeaponOrder);
  SaveGameContinuity::RegisterPool(kCatapultPoolId, CatapultManager::kCatapultCount, &ActiveCatapults, &FreeCatapults,
                                   &SlotWord, &RestoreCatapultOrder);
  // Ghosts and the visuals the local player sees keep both lists' orders and
  // the free slots' handles (a ghost's handle goes into the battle's digest).
  SaveGameContinuity::RegisterPool(kGhostPoolId, GhostBuildingManager::kPoolSize, &GhostBuildingManager::ActiveSlotOrder,
                                   &GhostBuildingManager::FreeSlotOrder, &GhostBuildingManager::SlotHandleWord,
                                   &GhostBuildingManager::RestoreSlotOrders);
  SaveGameContinuity::RegisterPool(kVisualPoolId, VisualBuildingManager::kPoolSize,
                                   &VisualBuildingManager::ActiveSlotOrder, &VisualBuildingManager::FreeSlotOrder,
                                   &VisualBuildingManager::SlotHandleWord, &VisualBuildingManager::RestoreSlotOrders);
  // The construction looks are no slot order, so they travel as a section of their own with a
  // write, a parse and a restore step.
  SaveGameContinuity::Section section;
  section.id = kBuildingSectionId;
  section.write = &WriteBuildingRest;
  section.parse = &ParseBuildingRest;
  section.restore = &RestoreBuildingRest;
  SaveGameContinuity::RegisterSection(section);
}
