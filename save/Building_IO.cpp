// The building manager record of block 13 and the record of one building with
// its production queue.
//
// Where the record names a slot only as a word, flag or list, it holds the
// building's own fields in this order: word 5 the time of the last update,
// word 23 the activity asked for, flag 27 whether that time is set, words 31
// and 32 the activity shown and the animation playing, the obstacle
// placement's two words the two targets the attack orders keep, list 11 the
// gatherers inside, list 26 the close-combat attackers, list 36 the workers
// and list 37 the missile attackers. The technique list and the region are
// written empty (the building keeps neither); the manager's word is the
// largest build radius, its largest type figure the largest bounding radius,
// its rate and rate time the frame step; its per-player tables are the
// computer players' building limits. The queue's word is its current time.
#include <cmath>

#include "buildings/Building.h"
#include "buildings/BuildingManager.h"
#include "buildings/BuildingServices.h"
#include "buildings/BuildingWeapon.h"
#include "buildings/BuildingWeaponPool.h"
#include "buildings/Catapult.h"
#include "buildings/CatapultManager.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/ProductionQueue.h"
#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_OrientedBox.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleGroup.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SavedBuildingRecords.h"
#include "scene/SObjectVisibilityCuller.h"
#include "scene/SpatialIndexes.h"

namespace saved_buildings {

namespace {

// The parser checks stored ids, list lengths and handle counts against these sizes. kTypes and
// kPlayers also shape the tables WriteManager emits, so changing either changes the saved layout:
// the type count is stored in the file, the player count is not.
constexpr uint32_t kTypes = 41;
constexpr uint32_t kPlayers = 10;
constexpr uint32_t kUnitTypes = 85;
constexpr uint32_t kTechniqueTypes = 70;
constexpr uint32_t kTechniqueIds = 100;
constexpr uint32_t kGearInstances = 500;
constexpr uint32_t kMaxUnits = 1000;
// The block of the battle gear's slots and instances.
constexpr uint32_t kPowersBlock = 9;

// Copies the list from head to tail, so the saved order is the list's own order and PutHandles can
// rebuild it exactly.
std::vector<uint32_t> Handles(const Z_ValueList<ObjectHandle>& list) {
  std::vector<uint32_t> out;
  for (auto* n = list.Head(); n; n = n->next) out.push_back(n->value);
  return out;
}

// Clears the list before filling it, so handles left from before never mix with the stored ones,
// and appends at the tail to keep the stored order.
void PutHandles(Z_ValueList<ObjectHandle>& list, const std::vector<uint32_t>& handles) {
  list.Clear();
  for (uint32_t h : handles) list.AddTail(h);
}

// True only if each handle names a unit. kNone is refused by its own test, so these lists cannot
// hold an empty entry; an empty list passes.
bool UnitHandles(const std::vector<uint32_t>& list) {
  for (uint32_t h : list)
    if (h == kNone || !HandleOfKind(h, object_handle::kUnit)) return false;
  return true;
}

// The kind picks the table that bounds the id: 85 for kind 1, 70 for kind 2, 41 for kind 3. Kind 1
// with id 70 therefore passes while kind 2 with id 70 fails. Kind 0 is accepted only where the
// caller allows an empty entry, and its id is then not looked at. The sign test comes before the
// cast, which would turn a negative id into a huge one.
bool EntryOk(const QueueEntry& e, bool allowEmpty) {
  switch (e.kind) {
    case 0: return allowEmpty;
    case 1: return e.id >= 0 && uint32_t(e.id) < kUnitTypes;
    case 2: return e.id >= 0 && uint32_t(e.id) < kTechniqueTypes;
    case 3: return e.id >= 0 && uint32_t(e.id) < kTypes;
    default: return false;
  }
}

// Version 1 entries are 8 bytes, kind and id; from version 2 the three amounts follow, making 20.
// The amounts are zeroed first so an old entry never carries leftover values.
bool ReadEntry(Z_ByteReader& in, QueueEntry& e, uint32_t version) {
  if (!in.ReadI32(e.kind) || !in.ReadI32(e.id)) return false;
  e.food = e.ore = e.power = 0;
  return version < 2 || (in.ReadU32(e.food) && in.ReadU32(e.ore) && in.ReadU32(e.power));
}

// Emits the 20-byte form that ReadEntry expects from version 2 on; the field order must match it.
void WriteEntry(Z_ByteWriter& out, const ProductionQueue::Entry& e) {
  out.WriteI32(e.kind);
  out.WriteI32(e.id);
  out.WriteU32(e.food);
  out.WriteU32(e.ore);
  out.WriteU32(e.power);
}

// Reads what WriteQueue emits: the running flag, three times, the count, the entries and then the
// last completed entry. The entry size follows its own version word, not the building record's.
bool ParseQueue(Z_ByteReader& in, Queue& q) {
  const uint32_t version = Version(kEntryWord);
  const uint64_t entryBytes = version >= 2 ? 20 : 8;
  uint32_t count = 0;
  if (!in.ReadU8(q.running) || !in.ReadU32(q.start) || !in.ReadU32(q.buildTime) || !in.ReadU32(q.current) ||
      !in.ReadU32(count))
    return false;
  // The extra one is the last completed entry, which follows the list even when the count is 0.
  // Three entries at version 2 thus need 4 * 20 = 80 bytes. The sum is made in 64 bits, so a count
  // of 0xFFFFFFFF cannot wrap to zero and pass.
  if (!in.CanRead(uint64_t(count) + 1, entryBytes)) return Fail("the production queue's count is beyond the bytes left");
  // The queue keeps seven: the others are read and dropped.
  for (uint32_t i = 0; i < count; ++i) {
    QueueEntry e;
    if (!ReadEntry(in, e, version)) return false;
    // Entries beyond the capacity are checked too before they are dropped, so a bad kind or id
    // anywhere in the list refuses the load.
    if (!EntryOk(e, false)) return Fail("a production entry's kind or id is outside its table");
    if (i < ProductionQueue::kCapacity) q.entries.push_back(e);
  }
  if (!ReadEntry(in, q.last, version)) return false;
  // Only here is kind 0 allowed: a queue that has completed nothing stores an empty entry.
  if (!EntryOk(q.last, true)) return Fail("the last completed entry's kind or id is outside its table");
  return true;
}

// The least bytes of a building record of the version, behind its handle.
uint64_t LeastBuildingBytes(uint32_t version) {
  // The scene part counts twice because a record holds it twice, inside the object base and again
  // as the obstacle placement. The final 12 bytes are the group tag, first owner and creation
  // time. Versions 3 to 5 hold only the first one or two of these, which the floor leaves out, so
  // it never exceeds a real record.
  const uint64_t scene = SceneObject::SavedSize(SceneObject::LoadingVersion());
  // Object base, fields 2..8, an empty model, ten empty lists, the fixed
  // fields and the empty queue: a floor, not the exact size.
  return scene + GameObjectBase::kSavedExtraSize + 16 + 7 * 4 + 10 * 4 + 60 + scene + (version >= 6 ? 12 : 0);
}

// Reads one record in exactly the order Write emits it and changes no live building; values land
// in the record for Restore to apply later. A read that runs short returns plain false, while a
// value that was read but is unacceptable goes through Fail with its reason. Where a helper can
// fail either way, in.Ok() tells the two apart.
bool ParseBuilding(Z_ByteReader& in, BuildingRec& r, uint32_t version) {
  if (!r.base.Read(in, SceneObject::LoadingVersion()))
    return in.Ok() ? Fail("a building's object base does not read or is not finite") : false;
  // The handle is stored twice, ahead of the record and inside the object base. RestoreManager
  // takes the slot by the first and Restore applies the second, so a mismatch would put one
  // building's identity into another's slot.
  if (r.base.base.scene.handle != r.handle) return Fail("a building's object base holds another handle");
  if (!in.ReadI32(r.type) || !in.ReadI32(r.state) || !in.ReadU32(r.stateTime) || !in.ReadU32(r.updateTime) ||
      !in.ReadI32(r.owner) || !in.ReadF32(r.startHitPoints) || !in.ReadF32(r.hitPoints))
    return false;
  // The range is tested before the lookup. Restore fetches the same record again and uses it
  // without a null test, so it depends on this check.
  const BuildingTypeRecord* type = r.type >= 0 && uint32_t(r.type) < kTypes ? GetBuildingTypeRecord(r.type) : nullptr;
  if (!type || !type->present) return Fail("a building's type has no record");
  if (r.state < Building::kUnderConstruction || r.state > Building::kDestroyedUnbuilt) return Fail("a building's state is unknown");
  if (r.owner < 0 || uint32_t(r.owner) >= kPlayers) return Fail("a building's owner is outside 0..9");
  if (!std::isfinite(r.startHitPoints) || !std::isfinite(r.hitPoints)) return Fail("a building's hit points are not finite");
  // The model state is kept as raw bytes, because it can be loaded only once Restore has created
  // the model.
  if (!ReadModel(in, r.model, "a building's model state does not read")) return false;
  if (!ReadList(in, kMaxUnits, r.garrison, "a building's garrison is longer than the unit pool") ||
      !ReadList(in, kMaxUnits, r.inside, "a building's unit list is longer than the unit pool"))
    return false;
  if (!UnitHandles(r.garrison) || !UnitHandles(r.inside)) return Fail("a building's unit handle is of another kind");
  uint8_t hasCatapult = 0;
  if (!in.ReadU32(r.lastProduction) || !in.ReadU32(r.linkedObject) || !in.ReadU8(hasCatapult)) return false;
  if (!HandleOfKind(r.linkedObject, object_handle::kMapObject)) return Fail("a building's map object handle is of another kind");
  r.hasCatapult = hasCatapult != 0;
  // The id is in the file only when the flag is set; reading it regardless would shift all later
  // fields by four bytes.
  if (r.hasCatapult && !in.ReadI32(r.catapult)) return false;
  if (r.hasCatapult && (r.catapult < 0 || r.catapult >= CatapultManager::kCatapultCount))
    return Fail("a building's catapult id is outside 0..9");
  // Write always stores an empty technique list, but a filled one is still read and checked, which
  // keeps the reader in step with the fields behind it.
  if (!ReadList(in, kTechniqueIds, r.techniques, "a building holds more than 100 techniques") ||
      !ReadList(in, kGearInstances, r.gear, "a building holds more than 500 gear instances"))
    return false;
  for (uint32_t t : r.techniques)
    if (t >= kTechniqueIds) return Fail("a building's technique id is outside 0..99");
  for (uint32_t g : r.gear)
    if (g >= kGearInstances) return Fail("a building's gear instance is outside 0..499");
  uint32_t slots = 0;
  if (!in.ReadI32(r.localGroup) || !in.ReadI32(r.group) || !in.ReadU32(slots)) return false;
  // A slot takes 20 bytes: four floats for the position and one word for the occupant.
  if (!in.CanRead(slots, 20)) return Fail("the work-slot count is beyond the bytes left");
  for (uint32_t i = 0; i < slots; ++i) {
    WorkSlot s;
    if (!ReadFiniteVector4(in, s.at)) return in.Ok() ? Fail("a work slot's position is not finite") : false;
    if (!in.ReadU32(s.occupant)) return false;
    if (!HandleOfKind(s.occupant, object_handle::kUnit)) return Fail("a work slot's worker handle is of another kind");
    // Slots past the limit are read to keep the position but not stored. Restore copies the kept
    // ones into a fixed array without another bound, so this test is what keeps it inside.
    if (i < uint32_t(Building::kMaxWorkSlots)) r.slots.push_back(s);
  }
  if (!in.ReadU8(r.hovered) || !in.ReadU8(r.selected) || !in.ReadI32(r.requested)) return false;
  // Version 1 had one optional rally point with whole-number map coordinates and no height. Its
  // bytes are present even when the flag is 0, so they are read before the flag is tested. Stored
  // 120 and 45 become (120, 45, 0, 1), marked for Restore to look up the height.
  if (version == 1) {
    uint8_t set = 0;
    uint32_t x = 0, y = 0;
    RallyPoint p;
    if (!in.ReadU8(set) || !in.ReadU32(x) || !in.ReadU32(y) || !in.ReadU8(p.a) || !in.ReadU8(p.b)) return false;
    if (set) {
      p.at = Z_Vector{float(x), float(y), 0.0f, 1.0f};
      p.heightFromTerrain = true;
      r.rally.push_back(p);
    }
  } else {
    uint32_t points = 0;
    if (!in.ReadU32(points)) return false;
    // A point takes 22 bytes: 16 for the position, two flag bytes and a 4-byte target handle.
    if (!in.CanRead(points, 22)) return Fail("the rally-point count is beyond the bytes left");
    for (uint32_t i = 0; i < points; ++i) {
      RallyPoint p;
      if (!ReadFiniteVector4(in, p.at)) return in.Ok() ? Fail("a rally point's position is not finite") : false;
      if (!in.ReadU8(p.a) || !in.ReadU8(p.b) || !in.ReadU32(p.target)) return false;
      if (!AnyHandle(p.target)) return Fail("a rally point's target handle is of an unknown kind");
      // As with work slots, the surplus is read and dropped so that Restore's fixed array cannot
      // overrun.
      if (i < uint32_t(Building::kMaxRallyPoints)) r.rally.push_back(p);
    }
  }
  if (!in.ReadU32(r.region) ||
      !ReadList(in, kMaxUnits, r.attackersA, "a building's attacker list is longer than the unit pool") ||
      !in.ReadU8(r.updateTimeSet) || !in.ReadI32(r.obstacle))
    return false;
  if (!UnitHandles(r.attackersA)) return Fail("a building's attacker handle is of another kind");
  // Either -1 for no obstacle or an id from 1 to the group count; 0 is refused. Whether the group
  // exists is checked only in Restore.
  if (r.obstacle != -1 && (r.obstacle < 1 || r.obstacle > int32_t(DynamicObstacleManager::kGroupCount)))
    return Fail("a building's obstacle id names no entry");
  // Write fills this placement from the building's own scene data, so it repeats part of the
  // object base. Restore takes the position and boxes from the base; this copy is read for its
  // checks and to reach the next field.
  if (!r.obstaclePlacement.Read(in, SceneObject::LoadingVersion()))
    return in.Ok() ? Fail("a building's obstacle placement does not read or is not finite") : false;
  if (!in.ReadU32(r.targets[0]) || !in.ReadU32(r.targets[1])) return false;
  if (!AnyHandle(r.targets[0]) || !AnyHandle(r.targets[1])) return Fail("a building's target handle is of an unknown kind");
  if (!in.ReadU8(r.invulnerable) || !in.ReadI32(r.shown) || !in.ReadI32(r.animation) || !in.ReadI32(r.damageLevel))
    return false;
  if (r.requested < 0 || r.requested > Building::kTrainingEnding || r.shown < 0 || r.shown > Building::kTrainingEnding)
    return Fail("a building's activity is unknown");
  if (r.damageLevel < -1 || r.damageLevel > 3) return Fail("a building's damage stage is outside -1..3");
  if (!ParseQueue(in, r.queue)) return false;
  // Only the number of weapon ids is limited here. RestoreManager resolves each id against the
  // pool and the block's weapon list and fails if either lacks it.
  if (!ReadList(in, 3, r.weapons, "a building carries more than three weapons") ||
      !ReadList(in, kMaxUnits, r.workers, "a building's worker list is longer than the unit pool") ||
      !ReadList(in, kMaxUnits, r.attackersB, "a building's attacker list is longer than the unit pool"))
    return false;
  if (!UnitHandles(r.workers) || !UnitHandles(r.attackersB)) return Fail("a building's unit handle is of another kind");
  // Up to version 3 a further word stands here that has no field in the record; it must be stepped
  // over or the upgrade list would be read from the wrong place.
  if (version <= 3 && !in.Skip(4)) return false;
  if (!ReadList(in, kTechniqueTypes, r.upgrades, "a building holds more than 70 technique types")) return false;
  for (uint32_t t : r.upgrades)
    if (t >= kTechniqueTypes) return Fail("a building's technique type is outside 0..69");
  if (!in.ReadF32(r.sightMultiplier) || !in.ReadF32(r.hitPointMultiplier) || !in.ReadI32(r.weaponOverride)) return false;
  if (!std::isfinite(r.sightMultiplier) || !std::isfinite(r.hitPointMultiplier))
    return Fail("a building's multiplier is not finite");
  // -1 stands for no override and needs no record; any other value must name a weapon type that is
  // present.
  if (r.weaponOverride != -1) {
    const Table120Record* w = r.weaponOverride >= 0 ? GetBuildingWeaponRecord(r.weaponOverride) : nullptr;
    if (!w || !w->present) return Fail("a building's weapon override has no record");
  }
  r.groupTag = -1;
  if (version >= 3 && !in.ReadI32(r.groupTag)) return false;
  r.firstOwner = r.owner;
  if (version >= 5 && !in.ReadI32(r.firstOwner)) return false;
  if (r.firstOwner < 0 || uint32_t(r.firstOwner) >= kPlayers) return Fail("a building's original owner is outside 0..9");
  if (version >= 6 && !in.ReadU32(r.created)) return false;
  return true;
}

}  // namespace

// Writes the live buildings, each as handle and record, then the manager's own figures.
// ParseManager reads the same sequence.
void WriteManager(Z_ByteWriter& out) {
  // In the live list's order: the tick's sort breaks its ties by it.
  std::vector<uint32_t> slots(BuildingManager::kPoolSize);
  // The buffer is made as large as the pool, filled, then cut to the number of slots actually
  // returned.
  slots.resize(BuildingManager::LiveSlotOrder(slots.data(), BuildingManager::kPoolSize));
  std::vector<const Building*> live;
  for (uint32_t slot : slots) live.push_back(BuildingManager::Slot(slot));
  out.WriteU32(static_cast<uint32_t>(live.size()));
  for (const Building* b : live) {
    out.WriteU32(b->GetHandle());
    SavedBuildingAccess::Write(*b, out);
  }
  // The radius travels as the bit pattern of a float, and RestoreManager turns it back with Float.
  out.WriteU32(Bits(BuildingManager::LargestBuildRadius()));
  // The type count goes ahead of the tables, so a reader with a different count can still step
  // through them correctly.
  out.WriteU32(kTypes);
  for (uint32_t t = 0; t < kTypes; ++t) out.WriteU8(0);
  for (uint32_t p = 0; p < kPlayers; ++p)
    for (uint32_t t = 0; t < kTypes; ++t) out.WriteI32(BuildingManager::GetBuildingLimit(int32_t(p), int32_t(t)));
  out.WriteU8(BuildingManager::IsDamageEnabled() ? 1 : 0);
  out.WriteF32(BuildingManager::LargestRadius());
  out.WriteF32(BuildingManager::FrameStep());
  out.WriteU32(BuildingManager::LastFrameTime());
}

// Reads and checks the whole manager record before RestoreManager touches a live building, so a
// malformed record is refused while the pool is still as it was.
bool ParseManager(Z_ByteReader& in, Manager& m) {
  const uint32_t version = Version(kBuildingWord);
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > BuildingManager::kPoolSize) return Fail("more than 500 buildings");
  // Each building needs its 4-byte handle and at least the version's floor. Testing this before
  // the resize stops a count the remaining bytes cannot support from allocating records.
  if (!in.CanRead(count, 4 + LeastBuildingBytes(version))) return Fail("the building count is beyond the bytes left");
  std::vector<uint8_t> seen(BuildingManager::kPoolSize, 0);
  m.buildings.resize(count);
  for (BuildingRec& r : m.buildings) {
    if (!in.ReadU32(r.handle)) return false;
    // This must precede the lookup in seen, which uses the handle's slot as an index.
    if (r.handle == kNone || !HandleOfKind(r.handle, object_handle::kBuilding) || object_handle::IsInactive(r.handle))
      return Fail("a building handle is of another kind, past the pool or not a live one");
    // Slots are compared rather than whole handles, so two different handles that share a slot are
    // caught as well.
    if (seen[object_handle::SlotOf(r.handle)]) return Fail("a building slot is stored twice");
    seen[object_handle::SlotOf(r.handle)] = 1;
    if (!ParseBuilding(in, r, version)) return false;
  }
  uint32_t types = 0, largestBuild = 0;
  if (!in.ReadU32(largestBuild) || !in.ReadU32(types)) return false;
  m.word = largestBuild;
  // The row count comes from the save's capacities, not from kPlayers, because the table's length
  // in the file depends on it.
  const uint32_t players = SaveGame::Capacity(SaveGame::kPlayerSlotCapacity);
  // Both sizes come from the file: their product is checked in 64 bits.
  if (!in.CanRead(types) || !in.CanRead(uint64_t(players) * types, 4)) return Fail("the per-type tables are beyond the bytes left");
  // A file with fewer types leaves the rest as a reset leaves them.
  for (uint32_t t = 0; t < types; ++t) {
    uint8_t v = 0;
    in.ReadU8(v);
    // Types beyond the 41 known ones are read and dropped.
    if (t < kTypes) m.perType[t] = v;
  }
  // kNone marks a limit the file did not supply. RestoreManager skips such cells, which leaves the
  // limit already in the manager.
  for (uint32_t p = 0; p < kPlayers; ++p)
    for (uint32_t t = 0; t < kTypes; ++t) m.perPlayer[p][t] = kNone;
  // Rows are players and columns are types, using the file's own sizes: with 30 types, player 2's
  // type 5 is entry 2 * 30 + 5 = 65. Every cell is read, but only those inside this program's
  // table are kept.
  for (uint32_t p = 0; p < players; ++p)
    for (uint32_t t = 0; t < types; ++t) {
      uint32_t v = 0;
      in.ReadU32(v);
      if (p < kPlayers && t < kTypes) m.perPlayer[p][t] = v;
    }
  if (!in.ReadU8(m.damageEnabled) || !in.ReadF32(m.largestFigure) || !in.ReadF32(m.rate) || !in.ReadU32(m.rateTime))
    return false;
  // The build radius arrived as a raw word, so it is converted here just to be tested.
  if (!std::isfinite(m.largestFigure) || !std::isfinite(m.rate) || !std::isfinite(Float(m.word)))
    return Fail("the building manager's figures are not finite");
  return true;
}

// Needs the block's weapons already taken from their pool by RestoreWeapons, since the ids are
// looked up among the active ones. Each building is restored before its weapons bind, because
// Restore begins by clearing it. A failure returns at once and nothing done so far is undone here.
bool RestoreManager(const Manager& m, const Block& block) {
  for (const BuildingRec& r : m.buildings) {
    Building* b = BuildingManager::RestoreSlot(r.handle);
    if (!b) return Fail("a building slot is not free");
    if (!SavedBuildingAccess::Restore(*b, r)) return false;
    // The weapons the block restored first, bound to their building.
    for (uint32_t id : r.weapons) {
      // An id must be found twice: as an active pool weapon and as a stored weapon record. Ids are
      // unique after ParseWeapons, so at most one record matches. Bind attaches the type and
      // building first, and RestoreWeapon then writes the stored targets and times over whatever
      // binding set.
      BuildingWeapon* w = BuildingWeaponPool::FindActive(int32_t(id));
      const Weapon* stored = nullptr;
      for (const Weapon& s : block.weapons)
        if (s.id == id) stored = &s;
      if (!w || !stored || !w->Bind(stored->type, b)) return Fail("a building's weapon does not bind");
      SavedBuildingAccess::RestoreWeapon(*w, *stored);
      SavedBuildingAccess::AddWeapon(*b, w);
    }
  }
  // A weapon no stored building carries has nothing to fire from.
  for (const Weapon& s : block.weapons)
    if (BuildingWeapon* w = BuildingWeaponPool::FindActive(int32_t(s.id)); w && !w->GetBuilding())
      return Fail("a weapon is carried by no building");
  // Limits stored as kNone are passed over, so a file with fewer types or players does not
  // overwrite them.
  for (uint32_t p = 0; p < kPlayers; ++p)
    for (uint32_t t = 0; t < kTypes; ++t)
      if (m.perPlayer[p][t] != kNone) BuildingManager::SetBuildingLimit(int32_t(p), int32_t(t), int32_t(m.perPlayer[p][t]));
  BuildingManager::RestoreFigures(m.largestFigure, Float(m.word), m.rate, m.rateTime);
  BuildingManager::SetDamageEnabled(m.damageEnabled != 0);
  return true;
}

}  // namespace saved_buildings

using namespace saved_buildings;

// Emits the newest layout only; the field order is a contract with ParseBuilding. A field added,
// removed or moved here needs a new version and a matching branch there, or older saves will be
// misread.
void SavedBuildingAccess::Write(const Building& b, Z_ByteWriter& out) {
  // The qualified call bypasses virtual dispatch and writes exactly the base part that the parser
  // reads as the object base.
  b.FlammableObject::Save(out);
  out.WriteI32(b.type_);
  out.WriteI32(b.state_);
  out.WriteU32(b.stateTime_);
  out.WriteU32(b.updateTime_);
  out.WriteI32(b.owner_);
  out.WriteF32(b.constructionStartHitPoints_);
  out.WriteF32(b.hitPoints_);
  // A building without a created model passes null, so the field is still present in the record.
  WriteModel(out, b.modelCreated_ ? &b.model_ : nullptr);
  WriteList(out, Handles(b.garrison_));
  WriteList(out, Handles(b.insideUnits_));
  out.WriteU32(b.lastProductionTime_);
  out.WriteU32(b.linkedObject_);
  // The link is found by asking the catapult manager for this building's handle; the id follows
  // the flag only if there is one.
  const Catapult* catapult = CatapultManager::IsCreated() ? CatapultManager::ForBuilding(b.handle) : nullptr;
  out.WriteU8(catapult ? 1 : 0);
  if (catapult) out.WriteI32(catapult->index);
  out.WriteU32(0);  // techniques
  std::vector<uint32_t> gear;
  for (uint32_t i = 0; i < b.gearInstances.Count(); ++i) gear.push_back(uint32_t(b.gearInstances.At(i)));
  WriteList(out, gear);
  out.WriteI32(b.localControlGroup);
  out.WriteI32(b.controlGroup);
  out.WriteU32(uint32_t(b.workSlotCount_));
  for (int32_t i = 0; i < b.workSlotCount_; ++i) {
    const Building::WorkSlot& s = b.workSlots_[i];
    // A slot keeps three coordinates, so a w of 1 fills the four-float form the file uses; Restore
    // drops it again.
    WriteVector4(out, Z_Vector{s.x, s.y, s.z, 1.0f});
    out.WriteU32(s.occupant);
  }
  out.WriteU8(b.hovered_);
  out.WriteU8(b.selected_);
  out.WriteI32(b.requestedActivity_);
  out.WriteU32(uint32_t(b.rallyPointCount_));
  for (int32_t i = 0; i < b.rallyPointCount_; ++i) {
    const Building::RallyPoint& p = b.rallyPoints_[i];
    WriteVector4(out, p.position);
    out.WriteU8(p.flagA);
    out.WriteU8(p.flagB);
    out.WriteU32(p.target);
  }
  out.WriteU32(0xFFFF);  // region
  WriteList(out, Handles(b.attackersA));
  out.WriteU8(b.updateTimeSet_);
  out.WriteI32(b.obstacleGroup ? b.obstacleGroup->id : -1);
  // Only the scene part this time, in the place of the obstacle placement.
  b.SceneObject::Save(out);
  out.WriteU32(b.targets[0]);
  out.WriteU32(b.targets[1]);
  out.WriteU8(b.invulnerable_);
  out.WriteI32(b.shownActivity_);
  out.WriteI32(b.animation_);
  out.WriteI32(b.damageLevel_);
  WriteQueue(b.queue_, out);
  std::vector<uint32_t> weapons;
  // Weapons are saved by pool index, the same number WriteWeapon stores as the weapon's id; that
  // is how the two records find each other on load.
  for (auto* n = b.weapons_.Head(); n; n = n->next) weapons.push_back(n->value->poolIndex);
  WriteList(out, weapons);
  WriteList(out, Handles(b.workers_));
  WriteList(out, Handles(b.attackersB));
  std::vector<uint32_t> upgrades;
  for (auto* n = b.appliedUpgrades_.Head(); n; n = n->next) upgrades.push_back(uint32_t(n->value));
  WriteList(out, upgrades);
  out.WriteF32(b.sightMultiplier_);
  out.WriteF32(b.hitPointMultiplier_);
  out.WriteI32(b.weaponOverride_);
  out.WriteI32(b.groupTag);
  out.WriteI32(b.firstOwner_);
  out.WriteU32(b.createdTime_);
}

void SavedBuildingAccess::WriteQueue(const ProductionQueue& q, Z_ByteWriter& out) {
  out.WriteU8(q.running_);
  out.WriteU32(q.startTime_);
  out.WriteU32(q.buildTime_);
  out.WriteU32(q.currentTime_);
  out.WriteU32(q.count_);
  for (uint32_t i = 0; i < q.count_; ++i) WriteEntry(out, q.entries_[i]);
  WriteEntry(out, q.lastCompleted_);
}

// ParseQueue keeps no more than the capacity, so the new count always fits the array.
void SavedBuildingAccess::RestoreQueue(ProductionQueue& q, const Queue& r) {
  q.running_ = r.running;
  q.startTime_ = r.start;
  q.buildTime_ = r.buildTime;
  q.currentTime_ = r.current;
  q.count_ = static_cast<uint32_t>(r.entries.size());
  // Walks the full capacity, not just the stored entries: with two stored, slots 0 and 1 are
  // filled and the rest become default entries, so nothing of an earlier queue remains.
  for (uint32_t i = 0; i < ProductionQueue::kCapacity; ++i) {
    ProductionQueue::Entry e;
    if (i < q.count_) e = {r.entries[i].kind, r.entries[i].id, r.entries[i].food, r.entries[i].ore, r.entries[i].power};
    q.entries_[i] = e;
  }
  q.lastCompleted_ = {r.last.kind, r.last.id, r.last.food, r.last.ore, r.last.power};
}

// Rebuilds one building in a fixed order: checks, clearing, base and type, model, stored fields,
// derived values, then entry into the world. The obstacle and gear checks come before Clear, so
// failing them leaves the building unchanged. The weapons are not handled here; RestoreManager
// adds them afterwards.
bool SavedBuildingAccess::Restore(Building& b, const BuildingRec& r) {
  const BuildingTypeRecord* type = GetBuildingTypeRecord(r.type);
  if (r.obstacle != -1 && !DynamicObstacleManager::FindGroup(r.obstacle)) return Fail("a building's obstacle id names no entry");
  // The gear instances come back with the powers block; while that block is
  // made afresh the building holds none of them.
  const SaveGameBlocks::Entry* powers = SaveGameBlocks::At(SaveGameBlocks::PositionOf(kPowersBlock));
  const bool powersRestored = powers && powers->restore;
  if (powersRestored)
    for (uint32_t g : r.gear) {
      const BattleGearInstance* instance = BattleGearInstancePool::GetInstance(int32_t(g));
      if (!instance || !instance->InUse()) return Fail("a building's gear instance is not in use");
    }
  b.Clear();
  b.FlammableObject::Apply(r.base);
  // The type record, owner and multipliers go in before InitModel, which takes no arguments and
  // has only the building to work from.
  b.typeRecord_ = type;
  b.type_ = r.type;
  b.owner_ = r.owner;
  b.firstOwner_ = r.firstOwner;
  b.hitPointMultiplier_ = r.hitPointMultiplier;
  b.sightMultiplier_ = r.sightMultiplier;
  b.InitModel();
  // The stored model bytes are loaded over the freshly created model; if none was created they are
  // ignored.
  if (b.modelCreated_) {
    Z_ByteReader in(r.model.data(), r.model.size());
    if (!b.model_.Load(in)) return Fail("a building's model state does not restore");
  }
  // The model's set-up lays the scale and boxes out again; the stored ones stand.
  b.scale = r.base.base.scene.scale;
  b.scaleModifier = r.base.base.scene.scaleModifier;
  b.cullOffset = r.base.base.scene.cullOffset;
  b.cullHalfExtents = r.base.base.scene.cullHalfExtents;
  b.footprintHalfExtents = r.base.base.scene.footprintHalfExtents;
  // Placed only now, after the stored scale and boxes have replaced those from the model's set-up.
  b.PlaceModel();
  b.state_ = r.state;
  b.stateTime_ = r.stateTime;
  b.updateTime_ = r.updateTime;
  b.updateTimeSet_ = r.updateTimeSet;
  b.constructionStartHitPoints_ = r.startHitPoints;
  b.hitPoints_ = r.hitPoints;
  PutHandles(b.garrison_, r.garrison);
  PutHandles(b.insideUnits_, r.inside);
  b.SetLastProductionTime(r.lastProduction);
  b.linkedObject_ = r.linkedObject;
  // These instances passed the in-use test above, before the building was cleared.
  if (powersRestored)
    for (uint32_t g : r.gear) b.gearInstances.Add(int32_t(g));
  b.localControlGroup = r.localGroup;
  b.controlGroup = r.group;
  b.workSlotCount_ = static_cast<int32_t>(r.slots.size());
  for (size_t i = 0; i < r.slots.size(); ++i)
    b.workSlots_[i] = Building::WorkSlot{r.slots[i].at.x, r.slots[i].at.y, r.slots[i].at.z, r.slots[i].occupant};
  b.hovered_ = r.hovered;
  b.selected_ = r.selected;
  b.requestedActivity_ = r.requested;
  // Both stay 0 when no map-size service is installed, which turns off the clamping below.
  float width = 0.0f, height = 0.0f;
  const BuildingServices& services = BuildingServices::Installed();
  if (services.mapSize) services.mapSize(width, height);
  b.rallyPointCount_ = static_cast<int32_t>(r.rally.size());
  for (size_t i = 0; i < r.rally.size(); ++i) {
    Building::RallyPoint p;
    p.position = r.rally[i].at;
    if (r.rally[i].heightFromTerrain) {
      // An old point may lie off the map: the height is looked up inside it.
      if (width > 0.0f && height > 0.0f) {
        // On a map 256 wide, an old point at x = 300 moves to 256 before its height is asked for.
        // Points with a stored height skip this branch and keep their position as read.
        p.position.x = std::fmin(std::fmax(p.position.x, 0.0f), width);
        p.position.y = std::fmin(std::fmax(p.position.y, 0.0f), height);
      }
      p.position.z = services.terrainHeight ? services.terrainHeight(p.position.x, p.position.y) : 0.0f;
    }
    p.flagA = r.rally[i].a;
    p.flagB = r.rally[i].b;
    p.target = r.rally[i].target;
    b.rallyPoints_[i] = p;
  }
  PutHandles(b.attackersA, r.attackersA);
  b.targets[0] = r.targets[0];
  b.targets[1] = r.targets[1];
  b.invulnerable_ = r.invulnerable;
  b.shownActivity_ = r.shown;
  b.animation_ = r.animation;
  b.damageLevel_ = r.damageLevel;
  RestoreQueue(b.queue_, r.queue);
  PutHandles(b.workers_, r.workers);
  PutHandles(b.attackersB, r.attackersB);
  // Appended without a clear of its own, unlike the handle lists, so it counts on Clear having
  // emptied the list.
  for (uint32_t t : r.upgrades) b.appliedUpgrades_.AddTail(int32_t(t));
  b.weaponOverride_ = r.weaponOverride;
  b.groupTag = r.groupTag;
  b.createdTime_ = r.created;
  // What the building works out from the stored fields.
  b.FindExitAttachment();
  Z_OrientedBox footprint;
  // The growth box is not in the record; it is taken from the footprint box, which must therefore
  // be computed after the stored placement and extents are back.
  b.GetFootprintBox(footprint);
  b.growthBoxCentre = footprint.centre;
  b.growthBoxHalfExtents = footprint.halfExtents;
  b.UpdateSight();
  // Back into the world: the culler and the index under its handle, its
  // owner's lists, the finished buildings' bucket and its obstacle.
  b.EnterWorld();
  BuildingManager::AddToPlayerList(b.owner_, &b);
  // Set alongside the list insertion, so the flag and the building's membership agree.
  b.inPlayerList_ = 1;
  if (b.state_ == Building::kComplete) BuildingManager::AddToBucket(&b, false);
  // The stored id only tells that the building had an obstacle; registration receives the building
  // alone. Services are optional callbacks, so each is tested before its call.
  if (r.obstacle != -1 && services.registerObstacle) services.registerObstacle(b);
  if (services.invalidateBuildingSight) services.invalidateBuildingSight(b.owner_);
  // The places of power come back with the powers block; while that block is
  // made afresh, a type that carries one gets it as at its creation.
  if (!powersRestored && type->placeOfPowerType >= 0 && b.state_ != Building::kDestroyed &&
      b.state_ != Building::kDestroyedUnbuilt)
    PlaceOfPowerManager::CreateAtBuilding(type->placeOfPowerType, b.GetHandle());
  return true;
}

// The building holds a pointer to a weapon that lives in BuildingWeaponPool. Call it after
// Restore, once the weapon is bound.
void SavedBuildingAccess::AddWeapon(Building& b, BuildingWeapon* w) { b.weapons_.Add(w); }

// The construction look is neither written by Write nor set by Restore, so code that needs it kept
// across a load has to carry it through this pair.
int32_t SavedBuildingAccess::ConstructionLook(const Building& b) { return b.constructionLook_; }
void SavedBuildingAccess::SetConstructionLook(Building& b, int32_t look) { b.constructionLook_ = look; }
