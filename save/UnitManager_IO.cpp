// The units block of saved games (block 12): the unit manager with every
// live and limbo unit in the slot its handle names, its switches and the
// heroes' veterancy, the dynamic model attachments and the creature areas;
// and in the continuity record the unit and attachment pools' slot orders and
// the unit fields the record does not hold.
#include <bit>
#include <cmath>
#include <cstdio>
#include <vector>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/DynamicModelAttachment.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_ModelInstance.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "save/SavedUnitRecord.h"
#include "scene/HandleLookups.h"
#include "units/CreatureAreaSet.h"
#include "units/Unit.h"
#include "units/UnitManager.h"

namespace {

constexpr uint32_t kManagerWord = 34;
constexpr uint32_t kManagerVersion = 3;
constexpr uint32_t kSlots = UnitManager::kSlotCount;
constexpr uint32_t kPlayers = UnitManager::kPlayerCount;
constexpr uint32_t kTypes = UnitManager::kUnitTypeCount;
constexpr uint32_t kNone = 0xFFFFFFFFu;
// The file version from which block 12 holds the creature areas.
constexpr uint32_t kFirstVersionWithAreas = 7;
constexpr uint64_t kAreaBytes = 42;
constexpr uint64_t kVeterancyBytes = 32;
// The block of the battle gear's slots and instances.

struct StoredUnit {
  uint32_t handle = kNone;
  uint64_t start = 0, end = 0;  // in the kept bytes
  bool limbo = false;
  SavedUnitRecord::Gathered gathered;
};

struct Parsed {
  bool present = false;
  SavedUnitRecord::Versions versions;
  std::vector<uint8_t> bytes;  // the block as read
  std::vector<StoredUnit> units;
  // The unit-type arrays, one flag per type (-1 the global one).
  std::vector<uint8_t> enabledGlobal;
  std::vector<uint8_t> enabledPlayer[kPlayers];
  uint8_t silhouettes = 1, damage = 1;
  float rate = 0.0f;
  uint32_t rateTime = 0;
  uint8_t reserved[4] = {};
  std::vector<UnitManager::VeterancyRecord> veterancy[kPlayers];
  uint8_t heroLost[kPlayers] = {};
  uint64_t attachmentsStart = 0, attachmentsEnd = 0;
  bool hasAreas = false;
  std::vector<CreatureAreaSet::Area> areas;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

uint32_t ManagerVersion() {
  const uint32_t v = SaveGameHeader::Word(kManagerWord);
  return v == 0 ? 1 : v;
}

void WriteVeterancy(Z_ByteWriter& out, const UnitManager::VeterancyRecord& r) {
  out.WriteI32(r.typeNumber);
  out.WriteF32(r.experience);
  out.WriteI32(r.level);
  out.WriteI32(r.levelValue);
  out.WriteI32(r.levelBonus);
  out.WriteF32(r.levelStartExperience);
  out.WriteF32(r.nextLevelExperience);
  out.WriteI32(r.killCount);
}

bool ReadVeterancy(Z_ByteReader& in, UnitManager::VeterancyRecord& r) {
  if (!in.ReadI32(r.typeNumber) || !in.ReadF32(r.experience) || !in.ReadI32(r.level) || !in.ReadI32(r.levelValue) ||
      !in.ReadI32(r.levelBonus) || !in.ReadF32(r.levelStartExperience) || !in.ReadF32(r.nextLevelExperience) ||
      !in.ReadI32(r.killCount))
    return false;
  if (r.typeNumber < 0 || r.typeNumber >= static_cast<int32_t>(kTypes)) return Fails("a veterancy record's unit type is outside 0..84");
  if (r.level < 1 || r.level > Unit::kMaxLevel) return Fails("a veterancy record's level is outside 1..10");
  for (float f : {r.experience, r.levelStartExperience, r.nextLevelExperience, std::bit_cast<float>(r.levelValue)})
    if (!std::isfinite(f)) return Fails("a veterancy record's experience is not finite");
  return true;
}

void WriteUnits(Z_ByteWriter& out, const Z_List<Unit>& list) {
  out.WriteU32(list.Count());
  for (auto* n = list.Head(); n; n = n->next) {
    out.WriteU32(n->value->handle);
    SavedUnitRecord::Write(*n->value, out);
  }
}

bool ParseUnits(Z_ByteReader& in, uint64_t base, bool limbo, std::vector<uint8_t>& seen,
                SavedUnitOrders::Claims& claims) {
  Parsed& p = P();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (p.units.size() + count > kSlots) return Fails("more than 1000 units");
  if (!in.CanRead(count, 4 + SavedUnitRecord::LeastBytes(p.versions))) return Fails("the unit count is beyond the bytes left");
  p.units.reserve(p.units.size() + count);
  for (uint32_t i = 0; i < count; ++i) {
    StoredUnit s;
    s.limbo = limbo;
    if (!in.ReadU32(s.handle)) return false;
    if (object_handle::KindOf(s.handle) != object_handle::kUnit) return Fails("a unit handle is of another kind");
    const uint32_t slot = object_handle::SlotOf(s.handle);
    if (slot >= kSlots) return Fails("a unit handle is past the pool");
    if (object_handle::IsInactive(s.handle) || object_handle::GenerationOf(s.handle) >= object_handle::kGenerationCount)
      return Fails("a unit handle is not a live one");
    if (seen[slot]) return Fails("a unit slot is stored twice");
    seen[slot] = 1;
    s.start = in.Tell() - base;
    const char* failed = nullptr;
    if (!SavedUnitRecord::Parse(in, s.handle, p.versions, claims, s.gathered, failed)) return failed ? Fails(failed) : false;
    s.end = in.Tell() - base;
    p.units.push_back(s);
  }
  return true;
}

// A bit array resized to the unit types after reading.
bool ReadTypeBits(Z_ByteReader& in, std::vector<uint8_t>* keep) {
  Z_BitArray a;
  if (!a.Load(in)) return in.Ok() ? Fails("a unit-type array does not read") : false;
  if (keep) {
    a.Resize(kTypes, true);
    keep->assign(kTypes, 0);
    for (uint32_t i = 0; i < kTypes; ++i) (*keep)[i] = a.Test(i) ? 1 : 0;
  }
  return true;
}

void PutTypeBits(Z_BitArray& out, const std::vector<uint8_t>& bits) {
  for (uint32_t i = 0; i < kTypes && i < out.BitCount() && i < bits.size(); ++i) out.Set(i, bits[i] != 0);
}

bool ParseAttachments(Z_ByteReader& in) {
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > DynamicModelAttachmentManager::kRecordCount) return Fails("more than 16 model attachments");
  if (!in.CanRead(count, 4 + 4 * 6 + 48)) return Fails("the attachment count is beyond the bytes left");
  bool seen[DynamicModelAttachmentManager::kRecordCount] = {};
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t key = 0, id = 0, time = 0;
    int32_t owner = -1, bone = -1, model = -1;
    Z_Vector a, b, c;
    float opacity = 0.0f;
    if (!in.ReadU32(key) || !in.ReadU32(id) || !in.ReadU32(time) || !in.ReadI32(owner) || !in.ReadI32(bone) ||
        !ReadFiniteVector4(in, a) || !ReadFiniteVector4(in, b) || !ReadFiniteVector4(in, c) || !in.ReadI32(model) ||
        !ReadFiniteF32(in, opacity))
      return in.Ok() ? Fails("an attachment's value is not finite") : false;
    if (key >= DynamicModelAttachmentManager::kRecordCount || id != key) return Fails("an attachment id is outside 0..15 or not its key");
    if (seen[key]) return Fails("an attachment id is stored twice");
    seen[key] = true;
    Z_ModelInstance scratch;
    if (!scratch.Load(in)) return in.Ok() ? Fails("an attachment's model state does not read") : false;
  }
  return true;
}

bool ParseAreas(Z_ByteReader& in) {
  Parsed& p = P();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (!in.CanRead(count, kAreaBytes)) return Fails("the creature-area count is beyond the bytes left");
  p.areas.resize(count);
  for (CreatureAreaSet::Area& a : p.areas) {
    uint16_t index = 0;
    uint32_t kind = 0, target = 0, live = 0, previous = 0;
    if (!in.ReadU16(index) || !in.ReadU32(kind) || !in.ReadU32(target) || !in.ReadU32(live) ||
        !in.ReadU32(previous) || !in.ReadU32(a.lastChangeTime) || !ReadFiniteVector4(in, a.centre) ||
        !ReadFiniteF32(in, a.radius))
      return in.Ok() ? Fails("a creature area's centre or radius is not finite") : false;
    a.index = static_cast<int32_t>(index);
    a.kind = static_cast<int32_t>(kind);
    a.targetCount = static_cast<int32_t>(target);
    a.liveCount = static_cast<int32_t>(live);
    a.previousCount = static_cast<int32_t>(previous);
  }
  p.hasAreas = true;
  return true;
}

}  // namespace

void UnitManager::Save(Z_ByteWriter& out) {
  WriteUnits(out, LiveUnits());
  WriteUnits(out, LimboUnits());
  EnabledTypes(-1)->Save(out);
  for (uint32_t p = 0; p < kPlayers; ++p) EnabledTypes(static_cast<int32_t>(p))->Save(out);
  out.WriteU8(SilhouettesEnabled() ? 1 : 0);
  out.WriteF32(VisualFadeStep());
  out.WriteU32(VisualFadeTime());
  out.WriteU8(Unit::IsDamageEnabled() ? 1 : 0);
  out.WriteBytes(ReservedBytes(), 4);
  for (uint32_t p = 0; p < kPlayers; ++p) {
    out.WriteU32(VeterancyCount(static_cast<int32_t>(p)));
    for (uint32_t i = 0; i < VeterancyCount(static_cast<int32_t>(p)); ++i)
      WriteVeterancy(out, *VeterancyAt(static_cast<int32_t>(p), i));
  }
  for (uint32_t p = 0; p < kPlayers; ++p) out.WriteU8(HeroLostByte(static_cast<int32_t>(p)));
  DynamicModelAttachmentManager::Instance().Save(out);
  const Z_ValueList<CreatureAreaSet::Area>& areas = CreatureAreaSet::Areas();
  out.WriteU32(areas.Count());
  for (auto* n = areas.Head(); n; n = n->next) {
    const CreatureAreaSet::Area& a = n->value;
    out.WriteU16(static_cast<uint16_t>(a.index));
    out.WriteI32(a.kind);
    out.WriteI32(a.targetCount);
    out.WriteI32(a.liveCount);
    out.WriteI32(a.previousCount);
    out.WriteU32(a.lastChangeTime);
    WriteVector4(out, a.centre);
    out.WriteF32(a.radius);
  }
}

bool UnitManager::Parse(Z_ByteReader& in) {
  DiscardParsed();
  Parsed& p = P();
  const uint32_t version = ManagerVersion();
  if (version > kManagerVersion) return Fails("the unit-manager version is newer than this program's");
  p.versions = SavedUnitRecord::Versions::FromTable();
  const uint64_t base = in.Tell();
  std::vector<uint8_t> seen(kSlots, 0);
  SavedUnitOrders::Claims claims;
  if (!ParseUnits(in, base, false, seen, claims) || !ParseUnits(in, base, true, seen, claims)) return false;
  // Per-player parts: as many as the file's first capacity value; the
  // first ten are kept.
  const uint32_t players = SaveGame::Capacity(SaveGame::kPlayerSlotCapacity);
  if (!ReadTypeBits(in, &p.enabledGlobal)) return false;
  if (!in.CanRead(players, 8)) return Fails("the per-player arrays are beyond the bytes left");
  for (uint32_t i = 0; i < players; ++i)
    if (!ReadTypeBits(in, i < kPlayers ? &p.enabledPlayer[i] : nullptr)) return false;
  if (!in.ReadU8(p.silhouettes) || !ReadFiniteF32(in, p.rate) || !in.ReadU32(p.rateTime) || !in.ReadU8(p.damage) ||
      !in.ReadBytes(p.reserved, 4))
    return in.Ok() ? Fails("the unit manager's rate is not finite") : false;
  if (version >= 2) {
    if (!in.CanRead(players, 4)) return Fails("the experience lists are beyond the bytes left");
    for (uint32_t i = 0; i < players; ++i) {
      uint32_t count = 0;
      if (!in.ReadU32(count)) return false;
      if (!in.CanRead(count, kVeterancyBytes)) return Fails("an experience list is beyond the bytes left");
      for (uint32_t k = 0; k < count; ++k) {
        UnitManager::VeterancyRecord r;
        if (!ReadVeterancy(in, r)) return false;
        if (i < kPlayers) p.veterancy[i].push_back(r);
      }
    }
  }
  if (version >= 3) {
    for (uint32_t i = 0; i < players; ++i) {
      uint8_t b = 0;
      if (!in.ReadU8(b)) return false;
      if (i < kPlayers) p.heroLost[i] = b;
    }
  }
  p.attachmentsStart = in.Tell() - base;
  if (!ParseAttachments(in)) return false;
  p.attachmentsEnd = in.Tell() - base;
  if (SaveGame::SaveVersion() >= kFirstVersionWithAreas && !ParseAreas(in)) return false;
  p.bytes.assign(in.Data() + base, in.Data() + in.Tell());
  p.present = true;
  return true;
}

bool UnitManager::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  // A manager never set up is set up for the units; without units (a
  // program that has not started the units yet) it is left as it is.
  if (!IsInitialised()) {
    if (!p.units.empty() && !Init()) return false;
  } else {
    LevelInit();
  }
  for (const StoredUnit& s : p.units) {
    Unit* u = TakeSlotForLoad(static_cast<int32_t>(s.handle));
    if (!u) return Fails("a unit slot is not free");
    // The slot takes the stored handle, generation included.
    u->handle = s.handle;
    Z_ByteReader in(p.bytes.data() + s.start, s.end - s.start);
    const char* failed = nullptr;
    if (!SavedUnitRecord::Restore(in, *u, s.limbo, p.versions, s.gathered, failed) || !in.AtEnd()) {
      // The slot goes back: a half-read unit must not stay in the battle.
      AppendLoadedUnit(u, s.limbo);
      return Fails(failed ? failed : "a unit record does not restore");
    }
    AppendLoadedUnit(u, s.limbo);
  }
  PutTypeBits(*EnabledTypes(-1), p.enabledGlobal);
  for (uint32_t i = 0; i < kPlayers; ++i) PutTypeBits(*EnabledTypes(static_cast<int32_t>(i)), p.enabledPlayer[i]);
  SetSilhouettesEnabled(p.silhouettes != 0);
  SetVisualFadeState(p.rate, p.rateTime);
  Unit::SetDamageEnabled(p.damage != 0);
  for (int k = 0; k < 4; ++k) ReservedBytes()[k] = p.reserved[k];
  for (uint32_t i = 0; i < kPlayers; ++i) {
    ClearVeterancy(static_cast<int32_t>(i));
    for (const VeterancyRecord& r : p.veterancy[i]) AppendVeterancy(static_cast<int32_t>(i), r);
    SetHeroLostByte(static_cast<int32_t>(i), p.heroLost[i]);
  }
  // Passive gear is not switched off and on again here: the powers block
  // brought every instance back switched, aimed and timed as saved, and the
  // units' records hold the effects it had applied, so doing it would empty
  // the auras and move the activation times of a game that should go on as
  // it was saved. Gear a unit was given afresh was switched on when given.
  DynamicModelAttachmentManager& attachments = DynamicModelAttachmentManager::Instance();
  Z_ByteReader in(p.bytes.data() + p.attachmentsStart, p.attachmentsEnd - p.attachmentsStart);
  // Nothing to claim in a manager never set up: it stays as it is.
  const bool noAttachments = p.attachmentsEnd - p.attachmentsStart == 4;
  if (!(noAttachments && !attachments.IsInitialised()) && !attachments.Load(in))
    return Fails("the model attachments do not restore");
  return true;
}

void UnitManager::RestoreCreatureAreas() {
  Parsed& p = P();
  // A file without them keeps the areas the level built.
  if (p.present && p.hasAreas) CreatureAreaSet::RestoreAreas(p.areas.data(), static_cast<uint32_t>(p.areas.size()));
  DiscardParsed();
}

void UnitManager::DiscardParsed() { P() = Parsed{}; }


// ---- the continuity record: the unit and attachment pools' orders and the
// unit fields the record does not hold ----
namespace {

constexpr uint32_t kUnitPoolId = 0x54494E55u;        // "UNIT"
constexpr uint32_t kAttachmentPoolId = 0x54414D44u;  // "DMAT"
constexpr uint32_t kUnitSectionId = 0x58544E55u;     // "UNTX"

// The slots in use: the live units, then those in limbo.
uint32_t ActiveUnitSlots(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (const Z_List<Unit>* list : {&UnitManager::LiveUnits(), &UnitManager::LimboUnits()})
    for (auto* node = list->Head(); node && n < capacity; node = node->next)
      out[n++] = object_handle::SlotOf(node->value->handle);
  return n;
}
uint32_t FreeUnitSlots(uint32_t* out, uint32_t capacity) {
  if (!UnitManager::IsInitialised()) {
    uint32_t n = 0;
    for (; n < kSlots && n < capacity; ++n) out[n] = n;
    return n;
  }
  return UnitManager::FreeSlotOrder(out, capacity);
}
// The handle a free slot's next unit builds on: its last handle, without the
// inactive bit.
uint32_t UnitHandleWord(uint32_t slot) {
  const Unit* u = UnitManager::GetUnitSlot(static_cast<int32_t>(slot));
  return u ? (u->handle & ~object_handle::kInactiveBit) : slot;
}
bool RestoreUnitSlots(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t* words,
                      uint32_t freeCount) {
  std::vector<uint32_t> now(kSlots);
  if (ActiveUnitSlots(now.data(), kSlots) != activeCount) return false;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return false;
  if (!UnitManager::IsInitialised()) {
    // Not set up yet: its slots go out in index order, as stored.
    for (uint32_t i = 0; i < freeCount; ++i)
      if (free[i] != i) return false;
    return freeCount == kSlots;
  }
  return UnitManager::OrderFreeSlots(free, words, freeCount);
}

uint32_t AttachmentIds(const Z_List<DynamicModelAttachment>& list, uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (auto* node = list.Head(); node && n < capacity; node = node->next) out[n++] = node->value->id;
  return n;
}
uint32_t ActiveAttachments(uint32_t* out, uint32_t capacity) {
  DynamicModelAttachmentManager& m = DynamicModelAttachmentManager::Instance();
  return m.IsInitialised() ? AttachmentIds(m.Active(), out, capacity) : 0;
}
uint32_t FreeAttachments(uint32_t* out, uint32_t capacity) {
  DynamicModelAttachmentManager& m = DynamicModelAttachmentManager::Instance();
  if (m.IsInitialised()) return AttachmentIds(m.Free(), out, capacity);
  uint32_t n = 0;
  for (; n < DynamicModelAttachmentManager::kRecordCount && n < capacity; ++n) out[n] = n;
  return n;
}
uint32_t AttachmentWord(uint32_t id) { return id; }
bool RestoreAttachmentOrder(const uint32_t* active, uint32_t activeCount, const uint32_t* free, const uint32_t*,
                            uint32_t freeCount) {
  DynamicModelAttachmentManager& m = DynamicModelAttachmentManager::Instance();
  uint32_t now[DynamicModelAttachmentManager::kRecordCount];
  if (ActiveAttachments(now, DynamicModelAttachmentManager::kRecordCount) != activeCount) return false;
  for (uint32_t i = 0; i < activeCount; ++i)
    if (now[i] != active[i]) return false;
  if (!m.IsInitialised()) {
    for (uint32_t i = 0; i < freeCount; ++i)
      if (free[i] != i) return false;
    return freeCount == DynamicModelAttachmentManager::kRecordCount;
  }
  Z_List<DynamicModelAttachment>& list = m.Free();
  if (freeCount != list.Count()) return false;
  std::vector<DynamicModelAttachment*> ordered;
  for (uint32_t i = 0; i < freeCount; ++i) {
    DynamicModelAttachment* found = nullptr;
    for (auto* node = list.Head(); node; node = node->next)
      if (node->value->id == free[i]) found = node->value;
    if (!found) return false;
    for (DynamicModelAttachment* o : ordered)
      if (o == found) return false;
    ordered.push_back(found);
  }
  list.Clear();
  for (DynamicModelAttachment* a : ordered) list.Add(a);
  return true;
}

// What a unit's record leaves out: its tilt, appearance fade, movement in
// its own frame, the tick's start orientation, the three phases, the
// animation's rate state and root motion, the steering total, the
// techniques' flags and the units about it.
struct UnitRest {
  uint32_t handle = kNone;
  Z_Vector tiltAxis, movement, animationMotion, totalForce;
  float tiltAngle = 0, animationRate = 1, rateFactors[3] = {1, 1, 1}, rateFactor = 1, launchHeight = 0, aimHeight = 0;
  float referenceSpeed = 0, motionForward = 0;
  uint32_t tiltDuration = 0, tiltStart = 0;
  int64_t fadeInStart = -1;
  Z_Quaternion tickStart;
  int32_t phase[3] = {0, 0, 0};
  uint8_t animationChanged = 0, movedThisTick = 0, wasInLineOfSight = 0;
  std::vector<int32_t> techniqueFlags;
  std::vector<uint32_t> neighbours;
};
// A type or job list: its index, its cursor and its units in order.
struct ChainOrder {
  uint32_t index = 0;
  int32_t cursor = 0;
  std::vector<uint32_t> units;
};
struct RestSection {
  std::vector<UnitRest> units;
  std::vector<uint32_t> playerOrder[kPlayers];
  // Absent from sections written before the lists were kept: the load then
  // files each unit by its type or job.
  bool hasChains = false;
  std::vector<ChainOrder> chains;
  // The creature list's order (it keeps a creature's place while it is in
  // limbo, which the live and limbo lists do not); absent from sections
  // written before it was kept.
  bool hasCreatureOrder = false;
  std::vector<uint32_t> creatureOrder;
};
RestSection& Rest() {
  static RestSection rest;
  return rest;
}

void WriteRest(Z_ByteWriter& out) {
  std::vector<const Unit*> all;
  for (const Z_List<Unit>* list : {&UnitManager::LiveUnits(), &UnitManager::LimboUnits()})
    for (auto* n = list->Head(); n; n = n->next) all.push_back(n->value);
  out.WriteU32(static_cast<uint32_t>(all.size()));
  for (const Unit* u : all) {
    out.WriteU32(u->handle);
    WriteVector4(out, u->tiltAxis);
    out.WriteF32(u->tiltAngle);
    out.WriteU32(u->tiltDuration);
    out.WriteU32(u->tiltStart);
    out.WriteI64(u->fadeInStart);
    WriteVector4(out, u->movement);
    for (float f : {u->tickStartOrientation.w, u->tickStartOrientation.x, u->tickStartOrientation.y,
                    u->tickStartOrientation.z})
      out.WriteF32(f);
    for (int32_t v : u->phase) out.WriteI32(v);
    out.WriteU8(u->animationChanged);
    out.WriteF32(u->animationRate);
    for (float f : u->animationRateFactors) out.WriteF32(f);
    for (float f : {u->animationRateFactor, u->launchHeight, u->aimHeight, u->animationReferenceSpeed,
                    u->animationMotionForward})
      out.WriteF32(f);
    WriteVector4(out, u->animationMotion);
    WriteVector4(out, u->totalForce);
    out.WriteU8(u->movedThisTick);
    out.WriteU8(u->wasInLineOfSight);
    out.WriteU32(static_cast<uint32_t>(u->TechniqueCount()));
    for (int32_t i = 0; i < u->TechniqueCount(); ++i) out.WriteI32(u->TechniqueFlagAt(i));
    // A neighbour whose slot was let go since the list was last gathered is
    // no unit the block holds, and a load could only drop it: it is left out,
    // so a loaded battle writes the section as it read it.
    uint32_t neighbours = 0;
    for (auto* n = u->neighbourUnits.Head(); n; n = n->next) neighbours += n->value->IsFree() ? 0u : 1u;
    out.WriteU32(neighbours);
    for (auto* n = u->neighbourUnits.Head(); n; n = n->next)
      if (!n->value->IsFree()) out.WriteU32(n->value->handle);
  }
  for (uint32_t p = 0; p < kPlayers; ++p) {
    out.WriteU32(static_cast<uint32_t>(UnitManager::PlayerUnitCount(static_cast<int32_t>(p))));
    UnitManager::Cursor cursor = nullptr;
    for (Unit* u = UnitManager::GetFirstPlayerUnit(static_cast<int32_t>(p), cursor); u;
         u = UnitManager::GetNextPlayerUnit(static_cast<int32_t>(p), cursor))
      out.WriteU32(u->handle);
  }
  // The type and job lists that hold units: members and order as they stand.
  uint32_t chains = 0;
  for (uint32_t i = 0; i < UnitManager::kChainCount; ++i) chains += UnitManager::Chain(i)->count > 0 ? 1 : 0;
  out.WriteU32(chains);
  for (uint32_t i = 0; i < UnitManager::kChainCount; ++i) {
    const UnitManager::ListHead& head = *UnitManager::Chain(i);
    if (head.count <= 0) continue;
    std::vector<uint32_t> members;
    for (const Unit* u = head.first; u && members.size() < kSlots; u = u->chainNext) members.push_back(u->handle);
    out.WriteU32(i);
    out.WriteI32(head.cursor);
    out.WriteU32(static_cast<uint32_t>(members.size()));
    for (uint32_t h : members) out.WriteU32(h);
  }
  out.WriteU32(UnitManager::CreatureUnits().Count());
  for (auto* n = UnitManager::CreatureUnits().Head(); n; n = n->next) out.WriteU32(n->value->handle);
}

bool ReadHandles(Z_ByteReader& in, std::vector<uint32_t>& out) {
  uint32_t n = 0;
  if (!in.ReadU32(n) || n > kSlots || !in.CanRead(n, 4)) return false;
  out.resize(n);
  for (uint32_t& h : out) in.ReadU32(h);
  return in.Ok();
}

bool ParseRest(Z_ByteReader& in) {
  RestSection& r = Rest();
  r = RestSection{};
  uint32_t count = 0;
  if (!in.ReadU32(count) || count > kSlots || !in.CanRead(count, 100)) return false;
  r.units.resize(count);
  for (UnitRest& u : r.units) {
    in.ReadU32(u.handle);
    bool ok = ReadFiniteVector4(in, u.tiltAxis) && ReadFiniteF32(in, u.tiltAngle) && in.ReadU32(u.tiltDuration) &&
              in.ReadU32(u.tiltStart) && in.ReadI64(u.fadeInStart) && ReadFiniteVector4(in, u.movement) &&
              ReadFiniteF32(in, u.tickStart.w) && ReadFiniteF32(in, u.tickStart.x) && ReadFiniteF32(in, u.tickStart.y) &&
              ReadFiniteF32(in, u.tickStart.z);
    for (int32_t& v : u.phase) ok = ok && in.ReadI32(v);
    ok = ok && in.ReadU8(u.animationChanged) && ReadFiniteF32(in, u.animationRate);
    for (float& f : u.rateFactors) ok = ok && ReadFiniteF32(in, f);
    for (float* f : {&u.rateFactor, &u.launchHeight, &u.aimHeight, &u.referenceSpeed, &u.motionForward})
      ok = ok && ReadFiniteF32(in, *f);
    ok = ok && ReadFiniteVector4(in, u.animationMotion) && ReadFiniteVector4(in, u.totalForce) &&
         in.ReadU8(u.movedThisTick) && in.ReadU8(u.wasInLineOfSight);
    uint32_t flags = 0;
    if (!ok || !in.ReadU32(flags) || flags > static_cast<uint32_t>(Unit::kMaxTechniques) || !in.CanRead(flags, 4))
      return false;
    u.techniqueFlags.resize(flags);
    for (int32_t& f : u.techniqueFlags) in.ReadI32(f);
    if (!ReadHandles(in, u.neighbours)) return false;
  }
  for (std::vector<uint32_t>& order : r.playerOrder)
    if (!ReadHandles(in, order)) return false;
  if (in.Remaining() == 0) return in.Ok();
  r.hasChains = true;
  uint32_t chains = 0;
  // Each list at least its index, cursor and count.
  if (!in.ReadU32(chains) || chains > UnitManager::kChainCount || !in.CanRead(chains, 12)) return false;
  r.chains.resize(chains);
  for (ChainOrder& c : r.chains) {
    if (!in.ReadU32(c.index) || c.index >= UnitManager::kChainCount || !in.ReadI32(c.cursor) ||
        !ReadHandles(in, c.units))
      return false;
  }
  if (in.Remaining() == 0) return in.Ok();
  r.hasCreatureOrder = true;
  return ReadHandles(in, r.creatureOrder);
}

Unit* LoadedUnit(uint32_t handle) {
  if (object_handle::KindOf(handle) != object_handle::kUnit) return nullptr;
  Unit* u = UnitManager::GetUnitSlot(static_cast<int32_t>(object_handle::SlotOf(handle)));
  return u && !u->IsFree() && u->handle == handle ? u : nullptr;
}

bool RestoreRest() {
  RestSection& r = Rest();
  // The section belongs to the units the block restored, each once.
  if (r.units.size() != UnitManager::LiveUnits().Count() + UnitManager::LimboUnits().Count()) return false;
  for (const UnitRest& s : r.units) {
    Unit* u = LoadedUnit(s.handle);
    if (!u || static_cast<int32_t>(s.techniqueFlags.size()) != u->TechniqueCount()) return false;
  }
  // Every listed unit is a loaded one, in one list once (two links would
  // tie the lists together).
  std::vector<uint8_t> listed(kSlots, 0);
  for (const ChainOrder& c : r.chains)
    for (uint32_t h : c.units) {
      if (!LoadedUnit(h) || listed[object_handle::SlotOf(h)]) return false;
      listed[object_handle::SlotOf(h)] = 1;
    }
  for (const UnitRest& s : r.units) {
    Unit& u = *LoadedUnit(s.handle);
    u.tiltAxis = s.tiltAxis;
    u.tiltAngle = s.tiltAngle;
    u.tiltDuration = s.tiltDuration;
    u.tiltStart = s.tiltStart;
    u.fadeInStart = s.fadeInStart;
    u.movement = s.movement;
    u.tickStartOrientation = s.tickStart;
    for (int i = 0; i < 3; ++i) u.phase[i] = s.phase[i];
    u.animationChanged = s.animationChanged;
    u.animationRate = s.animationRate;
    for (int i = 0; i < 3; ++i) u.animationRateFactors[i] = s.rateFactors[i];
    u.animationRateFactor = s.rateFactor;
    u.launchHeight = s.launchHeight;
    u.aimHeight = s.aimHeight;
    u.animationReferenceSpeed = s.referenceSpeed;
    u.animationMotionForward = s.motionForward;
    u.animationMotion = s.animationMotion;
    u.totalForce = s.totalForce;
    u.movedThisTick = s.movedThisTick;
    u.wasInLineOfSight = s.wasInLineOfSight;
    for (int32_t i = 0; i < u.TechniqueCount(); ++i) u.SetTechniqueFlagAt(i, s.techniqueFlags[size_t(i)]);
    u.neighbourUnits.Clear();
    for (uint32_t h : s.neighbours)
      if (Unit* n = LoadedUnit(h)) u.neighbourUnits.Add(n);
  }
  // Each player's list in the order units joined it.
  for (uint32_t p = 0; p < kPlayers; ++p) {
    std::vector<Unit*> order;
    for (uint32_t h : r.playerOrder[p])
      if (Unit* u = LoadedUnit(h)) order.push_back(u);
    UnitManager::ReorderPlayerUnits(static_cast<int32_t>(p), order.data(), static_cast<uint32_t>(order.size()));
  }
  if (r.hasCreatureOrder) {
    std::vector<Unit*> order;
    for (uint32_t h : r.creatureOrder)
      if (Unit* u = LoadedUnit(h)) order.push_back(u);
    UnitManager::ReorderCreatureUnits(order.data(), static_cast<uint32_t>(order.size()));
  }
  if (r.hasChains) {
    UnitManager::ClearChains();
    for (const ChainOrder& c : r.chains) {
      UnitManager::SetChainCursor(c.index, c.cursor);
      for (uint32_t h : c.units) UnitManager::AppendToChain(c.index, LoadedUnit(h));
    }
  }
  r = RestSection{};
  return true;
}

}  // namespace

void UnitManager::RegisterSavedGameContinuity() {
  SaveGameContinuity::Pool units;
  units.id = kUnitPoolId;
  units.capacity = kSlots;
  units.active = &ActiveUnitSlots;
  units.free = &FreeUnitSlots;
  units.handleWord = &UnitHandleWord;
  units.restore = &RestoreUnitSlots;
  SaveGameContinuity::RegisterPool(units);
  SaveGameContinuity::Pool attachments;
  attachments.id = kAttachmentPoolId;
  attachments.capacity = DynamicModelAttachmentManager::kRecordCount;
  attachments.active = &ActiveAttachments;
  attachments.free = &FreeAttachments;
  attachments.handleWord = &AttachmentWord;
  attachments.restore = &RestoreAttachmentOrder;
  SaveGameContinuity::RegisterPool(attachments);
  SaveGameContinuity::Section section;
  section.id = kUnitSectionId;
  section.write = &WriteRest;
  section.parse = &ParseRest;
  section.restore = &RestoreRest;
  SaveGameContinuity::RegisterSection(section);
}
