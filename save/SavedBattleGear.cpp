// Saving and restoring the battle gear: the instances in use and the
// manager's used slots, enabled types and range marker.
#include "save/SavedBattleGear.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "buildings/PlaceOfPower.h"
#include "buildings/PlaceOfPowerManager.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Vector.h"
#include "powers/BattleGearDefinitions.h"
#include "powers/BattleGearInstance.h"
#include "powers/BattleGearInstancePool.h"
#include "powers/BattleGearManager.h"
#include "powers/BattleGearSlot.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedGlobalSpells.h"
#include "save/SavedMagicRadii.h"
#include "save/SavedPlacesOfPower.h"
#include "ui/ClockWipe.h"
#include "ui/ClockWipeManager.h"

namespace {

constexpr int32_t kInstances = BattleGearInstancePool::kInstanceCount;
constexpr int32_t kSlots = BattleGearManager::kSlotCount;
// The entry bits of an instance and the manager's enabled types.
constexpr uint32_t kEntryBits = uint32_t(BattleGearDefinitions::kEntryCount);
constexpr uint32_t kTypeBits = uint32_t(BattleGearManager::kTypeCount);
// The timers' capacity value of the file's capacity list.
constexpr uint32_t kTimerCapacity = 3;
// A timer entry: start, interval, running.
constexpr uint64_t kTimerBytes = 9;
// The smallest instance and slot records (after the id word), which the
// counts are checked against.
constexpr uint64_t kMinInstanceBytes = 4 + 4 + 1 + 12 + 1 + 16 + 12 + 1 + 16 + 8 + 4 + 4 + 24 + 4 + 1;
// Type, own id, carrier, spare, instance and ready make 18 bytes. With the leading id word a slot
// takes 22, so a count of 10 needs 220 bytes left in the block.
constexpr uint64_t kSlotBytes = 4 + 4 + 4 + 1 + 4 + 1;

// Scratch for one stored instance. The defaults are what a field holds when the file's version or
// timer capacity does not supply it. Links to other instances stay plain pool ids, so the order of
// the records does not matter.
struct ParsedInstance {
  uint32_t id = 0;
  int32_t definition = -1;
  uint8_t active = 0;
  ObjectHandle owner[3] = {};
  uint8_t ownedByLocation = 0;
  Z_Vector ownerLocation{0.0f, 0.0f, 0.0f, 1.0f};
  ObjectHandle target[3] = {};
  uint8_t hasTargetLocation = 0;
  Z_Vector targetLocation{0.0f, 0.0f, 0.0f, 1.0f};
  std::vector<uint32_t> entryWords;  // the entry bits' words, resized to 332 bits
  uint32_t entryBits = 0;
  BattleGearInstance::Timer timers[BattleGearInstance::kTimerCount];
  // Marks the timers the file held. Restore overwrites those and leaves the rest as the instance's
  // Init set them.
  bool timerRead[BattleGearInstance::kTimerCount] = {};
  int32_t parent = -1;
  std::vector<int32_t> children;
  uint32_t six[6] = {};  // giver unit, building, object, owner player, activation time, release flag
  std::vector<ObjectHandle> aura;
  uint8_t ready = 1;
  // Set for records of version 2 and up. While false, Restore leaves the recharge fields as Init
  // set them and does not resume a recharge.
  bool hasRecharge = false;
  uint8_t recharging = 0;
  uint32_t rechargeTime = 0;
  float charge = 0.0f, chargeRate = 1.0f;
  uint8_t recycle = 0;
};

// Scratch for one stored slot. The carrier is a single handle, the unit's or else the object's,
// and instance is a pool id, or -1 when the slot had no live instance.
struct ParsedSlot {
  uint32_t id = 0;
  int32_t type = -1;
  ObjectHandle carrier = object_handle::kNone;
  uint8_t spare = 0;
  int32_t instance = -1;
  uint8_t ready = 1;
};

// The scratch of one parse. The three flags are set in turn as the stages complete, and a later
// stage refuses to run without the earlier one. The two index tables map an id to its position in
// the vectors, which catches duplicates and lets references be checked without a search.
struct Parsed {
  bool instancesRead = false, slotsRead = false, tailRead = false;
  std::vector<ParsedInstance> instances;
  int32_t instanceAt[kInstances];  // position in instances, -1 when not stored
  std::vector<ParsedSlot> slots;
  int32_t slotAt[kSlots];
  std::vector<uint32_t> typeWords;
  uint32_t typeBits = 0;
  int32_t marker = -1;
  int32_t currentSlot = -1;
  uint8_t visible = 0;
  Parsed() {
    // Filling the bytes with 0xFF makes each int32_t read as -1, the mark for "not stored". Zero
    // would not do, since 0 is a valid position.
    std::memset(instanceAt, 0xFF, sizeof instanceAt);
    std::memset(slotAt, 0xFF, sizeof slotAt);
  }
};
// The one scratch shared by the parse, the queries and the restore. It is built at the first call
// and emptied by Discard.
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

// The hooks stay registered when a parse is discarded; DiscardBlock clears the scratch behind
// them, not the hooks themselves.
SavedBattleGear::MarkerPool g_markerPool;
SavedBattleGear::EventQueue g_eventQueue;

// What the block keeps beyond the gear: the checked bytes of the clock wipes.
struct ParsedBlock {
  // Set as the last step of ParseBlock, so a block that failed halfway is refused by RestoreBlock.
  bool present = false;
  bool hasWipes = false;
  std::vector<uint8_t> wipes;
};
ParsedBlock& B() {
  static ParsedBlock parsed;
  return parsed;
}

// Returns false so that a check can name its failure and leave the parse in one statement.
bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

bool Finite(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void WriteVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}
bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

// A bit array's stored form into its words, any size up to the reader's limit.
bool ReadBits(Z_ByteReader& in, std::vector<uint32_t>& words, uint32_t& bits) {
  Z_BitArray a;
  // A check is named when the reader itself is still good, meaning the stored size was refused. If
  // the reader ran out of bytes, false is returned without a message, as elsewhere in this parse.
  if (!a.Load(in)) return in.Ok() ? Fails("a bit set's size is beyond the bytes left or too large") : false;
  bits = a.BitCount();
  words.assign(a.Data(), a.Data() + a.WordCount());
  return true;
}
// A bit past the stored count reads as off, so a set saved with fewer bits than this program uses
// still restores. The bound is tested first to keep the word index inside the vector. Bit 70, for
// example, is bit 6 of word 2.
bool TestWord(const std::vector<uint32_t>& words, uint32_t bits, uint32_t i) {
  return i < bits && (words[i >> 5] >> (i & 31)) & 1u;
}

// A list of words: the count checked against the bytes left, then each.
bool ReadWords(Z_ByteReader& in, std::vector<uint32_t>& out, const char* tooMany) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  // The count is checked before the resize, so a damaged count fails here instead of asking for a
  // huge allocation.
  if (!in.CanRead(n, 4)) return Fails(tooMany);
  out.resize(n);
  for (uint32_t& w : out)
    if (!in.ReadU32(w)) return false;
  return true;
}

// Writes the newest record form, version 3. The field order is the format: ParseInstance reads the
// same sequence, so a field added or moved here must change there too, with a new version if older
// files are still to load.
void WriteInstance(Z_ByteWriter& out, const BattleGearInstance& g) {
  out.WriteI32(g.definitionIndex);
  // The instance's own index repeats the id that WriteInstances put before the record.
  // ParseInstance compares the two, which reveals a misaligned stream early.
  out.WriteU32(uint32_t(g.index));
  out.WriteU8(g.active);
  out.WriteU32(g.ownerUnit);
  out.WriteU32(g.ownerBuilding);
  out.WriteU32(g.ownerObject);
  out.WriteU8(g.ownedByLocation);
  WriteVector(out, g.ownerLocation);
  out.WriteU32(g.targetUnit);
  out.WriteU32(g.targetBuilding);
  out.WriteU32(g.targetObject);
  out.WriteU8(g.hasTargetLocation);
  WriteVector(out, g.targetLocation);
  Z_BitArray bits;
  bits.Allocate(kEntryBits);
  for (uint32_t i = 0; i < kEntryBits; ++i)
    if (g.enabledEntries.test(i)) bits.Set(i, true);
  bits.Save(out);
  // As many timers as the file's capacity says, the ones past ours empty.
  const uint32_t timers = SaveGame::Capacity(kTimerCapacity);
  // With a capacity of 5 and 3 timers in the instance, entries 3 and 4 would be written from a
  // default timer. The reader walks the same capacity, so writing fewer would shift the fields
  // after them.
  for (uint32_t t = 0; t < timers; ++t) {
    const BattleGearInstance::Timer timer = t < uint32_t(BattleGearInstance::kTimerCount) ? g.timers[t] : BattleGearInstance::Timer{};
    out.WriteU32(timer.start);
    out.WriteU32(timer.duration);
    out.WriteU8(timer.running);
  }
  out.WriteI32(g.parent);
  out.WriteU32(uint32_t(g.children.size()));
  for (int32_t c : g.children) out.WriteI32(c);
  out.WriteU32(g.giverUnit);
  out.WriteU32(g.giverBuilding);
  out.WriteU32(g.giverObject);
  // The player goes out signed but comes back as the fourth of six unsigned words; -1 travels as
  // 0xFFFFFFFF and is cast back.
  out.WriteI32(g.ownerPlayer);
  out.WriteU32(g.activationTime);
  out.WriteU32(g.releaseOnDeactivation);
  out.WriteU32(uint32_t(g.aura.size()));
  for (ObjectHandle h : g.aura) out.WriteU32(h);
  out.WriteU8(g.ready);
  out.WriteU8(g.recharging);
  out.WriteU32(g.rechargeTime);
  out.WriteF32(g.rechargeProgress);
  out.WriteF32(g.rechargeRate);
  // No instance here is given back by this flag alone: the release flag above
  // does that for the spawned ones.
  out.WriteU8(0);
}

bool ParseInstance(Z_ByteReader& in, uint32_t version, ParsedInstance& g) {
  uint32_t ownId = 0;
  if (!in.ReadI32(g.definition) || !in.ReadU32(ownId) || !in.ReadU8(g.active)) return false;
  if (ownId != g.id) return Fails("an instance's own id differs from its stored id");
  if (g.definition < 0 || g.definition >= BattleGearDefinitions::kDefinitionCount)
    return Fails("an instance's definition is outside the definitions");
  for (ObjectHandle& h : g.owner)
    if (!in.ReadU32(h)) return false;
  if (!in.ReadU8(g.ownedByLocation) || !ReadVector(in, g.ownerLocation)) return false;
  for (ObjectHandle& h : g.target)
    if (!in.ReadU32(h)) return false;
  if (!in.ReadU8(g.hasTargetLocation) || !ReadVector(in, g.targetLocation)) return false;
  // NaN and infinity are refused here, before a location can reach a live instance.
  if (!Finite(g.ownerLocation) || !Finite(g.targetLocation)) return Fails("an instance's location is not finite");
  if (!ReadBits(in, g.entryWords, g.entryBits)) return false;
  const uint32_t timers = SaveGame::Capacity(kTimerCapacity);
  // The timer table is checked as a whole because its length comes from the file, not from this
  // program. A capacity of 5 needs 45 bytes.
  if (!in.CanRead(timers, kTimerBytes)) return Fails("an instance's timers are beyond the bytes left");
  for (uint32_t t = 0; t < timers; ++t) {
    BattleGearInstance::Timer timer;
    if (!in.ReadU32(timer.start) || !in.ReadU32(timer.duration) || !in.ReadU8(timer.running)) return false;
    // Timers past ours are dropped; ones the file lacks stay as they are.
    if (t < uint32_t(BattleGearInstance::kTimerCount)) g.timers[t] = timer, g.timerRead[t] = true;
  }
  std::vector<uint32_t> words;
  if (!in.ReadI32(g.parent) || !ReadWords(in, words, "an instance's child count is beyond the bytes left"))
    return false;
  // The words become signed ids, so 0xFFFFFFFF turns into -1. Unlike a parent, a child may not be
  // -1, and ParseInstances rejects it.
  g.children.assign(words.begin(), words.end());
  for (uint32_t& w : g.six)
    if (!in.ReadU32(w)) return false;
  const int32_t owner = int32_t(g.six[3]);
  if (owner < -1 || owner > 9) return Fails("an instance's owner player is outside -1..9");
  if (!ReadWords(in, g.aura, "an instance's affected-unit count is beyond the bytes left") || !in.ReadU8(g.ready))
    return false;
  // A version 1 record has no charge fields. Reading them anyway would consume the bytes of the
  // next instance.
  if (version >= 2) {
    g.hasRecharge = true;
    if (!in.ReadU8(g.recharging) || !in.ReadU32(g.rechargeTime) || !in.ReadF32(g.charge) ||
        !in.ReadF32(g.chargeRate))
      return false;
    if (!std::isfinite(g.charge) || !std::isfinite(g.chargeRate)) return Fails("an instance's charge is not finite");
  }
  // Version 3 records end with this byte. It has to be consumed, or the next instance's id would
  // be read one byte early.
  if (version >= 3 && !in.ReadU8(g.recycle)) return false;
  return in.Ok();
}

// Each player's place-of-power flag follows the places' owners (the block
// comes before the places' carriers are back, so the owner alone decides).
void RecomputePlaceOfPowerFlags() {
  for (int32_t i = 0; i < PlayerManager::kPlayerCount; ++i) {
    Player* player = PlayerManager::GetPlayer(i);
    if (!player) continue;
    // Cleared before the manager is looked at, so without places of power the flag ends at 0
    // rather than keeping its value from before the load.
    player->ownsPlaceOfPower = 0;
    if (!PlaceOfPowerManager::IsInitialised()) continue;
    for (const PlaceOfPower* place = PlaceOfPowerManager::First(); place; place = PlaceOfPowerManager::Next(place))
      if (place->owner == i) player->ownsPlaceOfPower = 1;
  }
}

}  // namespace

void SavedBattleGear::WriteInstances(Z_ByteWriter& out) {
  if (!BattleGearInstancePool::IsInitialised()) {
    out.WriteU32(0);
    return;
  }
  const std::vector<int32_t>& used = BattleGearInstancePool::InUse();
  out.WriteU32(uint32_t(used.size()));
  // The pool index goes in front of the record because parents, children and slots refer to
  // instances by it. Restore takes the same index again, which keeps those references valid.
  for (int32_t i : used) {
    out.WriteU32(uint32_t(i));
    WriteInstance(out, *BattleGearInstancePool::GetInstance(i));
  }
}

void SavedBattleGear::WriteSlots(Z_ByteWriter& out) {
  const bool live = BattleGearManager::IsInitialised();
  // Stands in for the used list when the manager is not running, so the slot count is written as
  // 0. It must outlive the reference bound to it below.
  const std::vector<int32_t> none;
  const std::vector<int32_t>& used = live ? BattleGearManager::UsedSlots() : none;
  out.WriteU32(uint32_t(used.size()));
  for (int32_t i : used) {
    const BattleGearSlot& s = *BattleGearManager::GetSlot(i);
    out.WriteU32(uint32_t(i));
    out.WriteI32(s.gearType);
    out.WriteU32(uint32_t(s.index));
    out.WriteU32(s.unit != object_handle::kNone ? s.unit : s.object);
    out.WriteU8(s.spare);
    // The instance is stored by pool index, not by pointer. -1 means the slot had no live one, and
    // ParseSlots accepts that without a lookup.
    const BattleGearInstance* g = s.Live();
    out.WriteI32(g ? g->index : -1);
    out.WriteU8(s.ready);
  }
  Z_BitArray types;
  types.Allocate(kTypeBits);
  // Without a running manager the loop is skipped, yet the set is still saved at its full size
  // with no type enabled, so the layout stays the same.
  for (uint32_t t = 0; live && t < kTypeBits; ++t)
    if (BattleGearManager::TypeEnabledBit(int32_t(t))) types.Set(t, true);
  types.Save(out);
}

void SavedBattleGear::WriteManagerTail(Z_ByteWriter& out, int32_t markerSlot) {
  const BattleGearSlot* slot = BattleGearManager::IndicatorSlot();
  out.WriteI32(markerSlot);
  out.WriteI32(slot ? slot->index : -1);
  out.WriteU8(BattleGearManager::IsIndicatorVisible() ? 1 : 0);
}

// First stage of the gear parse. It empties the scratch, so it must run before ParseSlots and
// ParseManagerTail; calling it again throws away what they read.
bool SavedBattleGear::ParseInstances(Z_ByteReader& in) {
  Discard();
  Parsed& p = P();
  const uint32_t version = SaveGameHeader::Word(kInstanceWord);
  if (version < 1 || version > kInstanceVersion) return Fails("the gear instance version is not 1..3");
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  // The smallest record is 112 bytes, 116 with its id word. It counts no timers, list entries or
  // later-version fields, so this is a lower bound that rejects absurd counts before the resize;
  // the reads inside each record still check the rest.
  if (!in.CanRead(n, 4 + kMinInstanceBytes)) return Fails("the gear instance count is beyond the bytes left");
  if (n > uint32_t(kInstances)) return Fails("more gear instances than the pool holds");
  p.instances.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    ParsedInstance& g = p.instances[k];
    if (!in.ReadU32(g.id)) return false;
    // The range test must come before the id is used as an index into instanceAt.
    if (g.id >= uint32_t(kInstances)) return Fails("a gear instance id is past the pool");
    if (p.instanceAt[g.id] != -1) return Fails("a gear instance id is stored twice");
    p.instanceAt[g.id] = int32_t(k);
    if (!ParseInstance(in, version, g)) return false;
  }
  // Parents and children may come later in the list: checked once all are read.
  for (const ParsedInstance& g : p.instances) {
    // -1 means no parent. Other values are range-checked before the table lookup, so a damaged id
    // cannot index outside instanceAt.
    if (g.parent != -1 && (g.parent < 0 || g.parent >= kInstances || p.instanceAt[g.parent] == -1))
      return Fails("a gear instance's parent is no instance of the block");
    for (int32_t c : g.children)
      if (c < 0 || c >= kInstances || p.instanceAt[c] == -1)
        return Fails("a gear instance's child is no instance of the block");
  }
  // Set after the cross-references have passed. A failure above leaves it false, and ParseSlots
  // and Restore then refuse the scratch.
  p.instancesRead = true;
  return true;
}

bool SavedBattleGear::ParseSlots(Z_ByteReader& in) {
  Parsed& p = P();
  if (!p.instancesRead) return false;
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (!in.CanRead(n, 4 + kSlotBytes)) return Fails("the gear slot count is beyond the bytes left");
  if (n > uint32_t(kSlots)) return Fails("more gear slots than the manager holds");
  std::vector<uint8_t> driven(kInstances, 0);
  p.slots.resize(n);
  for (uint32_t k = 0; k < n; ++k) {
    ParsedSlot& s = p.slots[k];
    uint32_t ownId = 0;
    if (!in.ReadU32(s.id) || !in.ReadI32(s.type) || !in.ReadU32(ownId) || !in.ReadU32(s.carrier) ||
        !in.ReadU8(s.spare) || !in.ReadI32(s.instance) || !in.ReadU8(s.ready))
      return false;
    if (s.id >= uint32_t(kSlots)) return Fails("a gear slot id is past the manager's slots");
    if (ownId != s.id) return Fails("a gear slot's own id differs from its stored id");
    if (p.slotAt[s.id] != -1) return Fails("a gear slot id is stored twice");
    p.slotAt[s.id] = int32_t(k);
    if (s.type < 0 || s.type >= BattleGearManager::kTypeCount) return Fails("a gear slot's type is outside the types");
    if (s.instance != -1) {
      if (s.instance < 0 || s.instance >= kInstances || p.instanceAt[s.instance] == -1)
        return Fails("a gear slot's instance is no instance of the block");
      // The post-increment yields 0 for the first slot that names an instance and 1 for the
      // second, which fails. An instance may be driven by no slot at all.
      if (driven[size_t(s.instance)]++) return Fails("a gear instance is driven by two slots");
    }
  }
  if (!ReadBits(in, p.typeWords, p.typeBits)) return false;
  p.slotsRead = true;
  return true;
}

bool SavedBattleGear::ParseManagerTail(Z_ByteReader& in) {
  Parsed& p = P();
  if (!p.slotsRead) return false;
  if (!in.ReadI32(p.marker) || !in.ReadI32(p.currentSlot) || !in.ReadU8(p.visible)) return false;
  // Just the lower bound is known here. Whether the marker is a real decal is settled in
  // ParseBlock, which asks the marker pool.
  if (p.marker < -1) return Fails("the gear marker is not a decal");
  if (p.currentSlot != -1 && (p.currentSlot < 0 || p.currentSlot >= kSlots || p.slotAt[p.currentSlot] == -1))
    return Fails("the current gear slot is no slot of the block");
  p.tailRead = true;
  return true;
}

int32_t SavedBattleGear::ParsedMarker() { return P().marker; }

// Answers false for ids outside the pool and until ParseInstances has finished, so it is of use
// between that parse and the next Discard.
bool SavedBattleGear::ParsedHasInstance(int32_t id) {
  const Parsed& p = P();
  return p.instancesRead && id >= 0 && id < kInstances && p.instanceAt[id] != -1;
}

// Rebuilds the live pool and manager from the scratch, instances before slots. A failure partway
// returns with both partly filled; nothing is rolled back. The scratch is left in place, since
// RestoreMarker still reads the tail from it.
bool SavedBattleGear::Restore() {
  Parsed& p = P();
  if (!p.instancesRead || !p.slotsRead) return false;
  // The manager first: starting it afresh gives its slots' instances back.
  if (!BattleGearManager::Init()) return false;
  if (!BattleGearInstancePool::IsInitialised() && !BattleGearInstancePool::Init()) return false;
  // The stored ids are taken back exactly, so the pool has to be empty first; an instance still in
  // use could hold one of those indices.
  BattleGearInstancePool::Clear();
  for (const ParsedInstance& s : p.instances) {
    BattleGearInstance* g = BattleGearInstancePool::TakeInstanceAtIndex(int32_t(s.id));
    if (!g) return Fails("a gear instance's slot in the pool is taken");
    // Init comes first to bind the definition's record and set its defaults; the stored values are
    // then laid over them.
    if (!g->Init(s.definition) || !g->record) return Fails("a gear instance's definition has no record");
    g->active = s.active;
    g->ownerUnit = s.owner[0];
    g->ownerBuilding = s.owner[1];
    g->ownerObject = s.owner[2];
    g->ownedByLocation = s.ownedByLocation;
    g->ownerLocation = s.ownerLocation;
    g->targetUnit = s.target[0];
    g->targetBuilding = s.target[1];
    g->targetObject = s.target[2];
    g->hasTargetLocation = s.hasTargetLocation;
    g->targetLocation = s.targetLocation;
    g->enabledEntries.reset();
    for (uint32_t i = 0; i < kEntryBits; ++i) g->enabledEntries.set(i, TestWord(s.entryWords, s.entryBits, i));
    for (int32_t t = 0; t < BattleGearInstance::kTimerCount; ++t)
      if (s.timerRead[t]) g->timers[t] = s.timers[t];
    g->parent = s.parent;
    g->children = s.children;
    g->giverUnit = s.six[0];
    g->giverBuilding = s.six[1];
    g->giverObject = s.six[2];
    g->ownerPlayer = int32_t(s.six[3]);
    g->activationTime = s.six[4];
    // Any non-zero word counts as set, so a stored 5 becomes 1.
    g->releaseOnDeactivation = s.six[5] != 0 ? 1 : 0;
    g->aura = s.aura;
    g->ready = s.ready;
    if (s.hasRecharge) {
      g->recharging = s.recharging;
      g->rechargeTime = s.rechargeTime;
      g->rechargeProgress = s.charge;
      g->rechargeRate = s.chargeRate;
      // Called after the four charge fields are in place, so the recharge resumes from the stored
      // state and not from the defaults.
      g->ResumeRecharge();
    }
  }
  // Slots follow the instances because the binding needs the live instance, which is looked up by
  // its pool index.
  for (const ParsedSlot& s : p.slots) {
    BattleGearSlot* slot = BattleGearManager::TakeSlotAtIndex(int32_t(s.id));
    if (!slot) return Fails("a gear slot is taken");
    BattleGearInstance* g = s.instance == -1 ? nullptr : BattleGearInstancePool::GetInstance(s.instance);
    if (!slot->RestoreBinding(s.type, s.carrier, g)) return Fails("a gear slot's type has no record");
    // These two are set after the binding so that the stored values are the ones that remain.
    slot->spare = s.spare;
    slot->ready = s.ready;
  }
  // Runs over this program's types rather than the stored bits, so a type the file does not cover
  // is switched off explicitly.
  for (uint32_t t = 0; t < kTypeBits; ++t)
    BattleGearManager::RestoreTypeEnabled(int32_t(t), TestWord(p.typeWords, p.typeBits, t));
  return true;
}

void SavedBattleGear::RestoreMarker(bool found) {
  Parsed& p = P();
  if (!p.tailRead) return;
  BattleGearSlot* slot = BattleGearManager::FindUsedSlot(p.currentSlot);
  // Without a current slot both the visibility and the decal are passed as false, whatever the
  // file said.
  BattleGearManager::RestoreIndicator(slot, slot && p.visible, slot && found);
}

void SavedBattleGear::Discard() { P() = Parsed{}; }

// The hooks are copied, so the caller's struct need not live on. Register them before a block is
// written or parsed: until then the pool is written as empty and a file with stored decals fails.
void SavedBattleGear::SetMarkerPool(const MarkerPool& pool) { g_markerPool = pool; }

void SavedBattleGear::SetEventQueue(const EventQueue& queue) { g_eventQueue = queue; }

// The order of these calls is the layout of the block, and ParseBlock follows it step by step. The
// stored marker pool comes before the manager's tail so that the marker can be checked against its
// decals.
bool SavedBattleGear::WriteBlock(Z_ByteWriter& out) {
  WriteInstances(out);
  WriteSlots(out);
  if (g_markerPool.write)
    g_markerPool.write(out);
  else
    out.WriteU32(0);
  WriteManagerTail(out, g_markerPool.markerSlot ? g_markerPool.markerSlot() : -1);
  SavedMagicRadii::Write(out);
  SavedPlacesOfPower::Write(out);
  SavedGlobalSpells::Write(out);
  if (g_eventQueue.write)
    g_eventQueue.write(out);
  else
    out.WriteU32(0);
  ClockWipeManager::Global().Save(out);
  return true;
}

bool SavedBattleGear::ParseBlock(Z_ByteReader& in) {
  // Clears what an earlier parse left, including the scratch behind the hooks, so nothing from
  // another file can mix with this one.
  DiscardBlock();
  if (!ParseInstances(in) || !ParseSlots(in)) return false;
  if (g_markerPool.parse) {
    if (!g_markerPool.parse(in)) return false;
  } else {
    uint32_t n = 0;
    if (!in.ReadU32(n)) return false;
    if (n != 0) return Fails("gear marker decals without a marker pool");
  }
  if (!ParseManagerTail(in)) return false;
  const int32_t marker = ParsedMarker();
  // A file with no marker passes without a hook. Any other marker needs hasDecal to confirm it, so
  // a missing hook counts as a failure.
  if (marker != -1 && !(g_markerPool.hasDecal && g_markerPool.hasDecal(marker)))
    return Fails("the gear marker is no decal of the marker pool");
  if (!SavedMagicRadii::Parse(in) || !SavedPlacesOfPower::Parse(in) || !SavedGlobalSpells::Parse(in)) return false;
  if (g_eventQueue.parse) {
    if (!g_eventQueue.parse(in)) return false;
  } else {
    uint32_t n = 0;
    if (!in.ReadU32(n)) return false;
    if (n != 0) return Fails("deferred events without a queue");
  }
  ParsedBlock& b = B();
  if (SaveGame::SaveVersion() >= kFirstWipeVersion) {
    // Check moves the reader over the wipes' record, and the bytes between the two positions are
    // kept. The live wipe manager is not touched until RestoreBlock loads them.
    const uint64_t start = in.Tell();
    if (!ClockWipeManager::Check(in, &SaveGameBlocks::Fail)) return false;
    b.wipes.assign(in.Data() + start, in.Data() + in.Tell());
    b.hasWipes = true;
  }
  b.present = true;
  return true;
}

// Runs in dependency order: gear first, then the marker that needs its slots, then radii, places,
// spells and events, and last the flags and wipes that read what was restored. It needs a
// ParseBlock that succeeded.
bool SavedBattleGear::RestoreBlock() {
  ParsedBlock& b = B();
  if (!b.present || !Restore()) return false;
  bool found = false;
  if (g_markerPool.restore && !g_markerPool.restore(ParsedMarker(), found))
    return Fails("the gear marker decals do not load");
  // Must follow both Restore, which fills the slots, and the marker pool's hook, which sets found.
  // Without that hook found stays false.
  RestoreMarker(found);
  if (!SavedMagicRadii::Restore() || !SavedPlacesOfPower::Restore() || !SavedGlobalSpells::Restore()) return false;
  if (g_eventQueue.restore && !g_eventQueue.restore()) return false;
  // Reads the places' owners, so it has to come after SavedPlacesOfPower::Restore.
  RecomputePlaceOfPowerFlags();
  ClockWipeManager& wipes = ClockWipeManager::Global();
  uint32_t wipeCount = 0;
  if (b.hasWipes) {
    // Peeks at the count in the record's first word with a reader of its own; Load below gets a
    // fresh reader so that it starts at the count again.
    Z_ByteReader count(b.wipes.data(), b.wipes.size());
    count.ReadU32(wipeCount);
  }
  // Without an interface (no drawing) the wipes' manager is not set up: a
  // file with none running needs nothing of it.
  if (b.hasWipes && (wipeCount > 0 || wipes.IsInitialized())) {
    Z_ByteReader in(b.wipes.data(), b.wipes.size());
    if (!wipes.Load(in)) return Fails("the clock wipes do not load");
    // The wipes over gear buttons find their slots again.
    for (auto* n = wipes.Running().Head(); n; n = n->next)
      if (BattleGearSlot* slot = BattleGearManager::FindUsedSlot(n->value->linkedGear))
        slot->rechargeIndicator = n->value;
  } else if (wipes.IsInitialized()) {
    // A file older than the wipes' record: none run.
    wipes.ClearAll();
    wipes.lastTime = 0;
  }
  return true;
}

void SavedBattleGear::DiscardBlock() {
  B() = ParsedBlock{};
  Discard();
  SavedMagicRadii::Discard();
  SavedPlacesOfPower::Discard();
  SavedGlobalSpells::Discard();
  if (g_eventQueue.discard) g_eventQueue.discard();
  if (g_markerPool.discard) g_markerPool.discard();
}
