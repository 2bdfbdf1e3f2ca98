// Saving and restoring the growing magic radii.
#include "save/SavedMagicRadii.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "powers/GrowingMagicRadius.h"
#include "powers/GrowingMagicRadiusManager.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

using Band = GrowingMagicRadius;
// Saves the active magic bands and brings them back in two stages. Write walks the manager's
// active list and stores each band as a flat record, in the field order that ParseBand repeats.
// Parse reads the records into a static scratch struct without touching the manager, and marks it
// present only after the last record has passed its checks. Restore then initialises the manager
// and copies the scratch into bands taken by index, so it needs a successful Parse first. Discard
// empties the scratch.
constexpr int32_t kBands = GrowingMagicRadiusManager::kBandCount;
// The smallest band record after its stored id, which the count is checked against.
constexpr uint64_t kMinBandBytes = 4 + 8 + 16 + 24 + 3 + 8 + 3 + 12 + 3 + 3 * 8 + 24;

struct Bits {
  std::vector<uint32_t> words;
  uint32_t count = 0;
  // The stored last word had every bit above the count set: the filter was
  // made whole at once, which sets the last word's tail too.
  bool fullTail = false;
};

struct ParsedBand {
  uint32_t id = 0;
  int32_t kind = -1, player = -1;
  Z_Vector centre{0.0f, 0.0f, 0.0f, 1.0f};
  float radii[4] = {};
  uint32_t startTime = 0, duration = 0;
  uint8_t shape[3] = {};    // distance in 3D, once per target, fade
  float current[2] = {};
  uint8_t affects[3] = {};  // units, buildings, objects
  std::vector<ObjectHandle> reached[3];
  uint8_t relations[3] = {};  // enemies, allies, neutrals
  Bits filters[3];
  float knockAndDamage[6] = {};
  uint8_t noGibbing = 0;
};

struct Parsed {
  bool present = false;
  std::vector<ParsedBand> bands;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

// Hands the failed check to SaveGameBlocks and returns false, so a caller can report and leave in
// one statement. Reads that merely run short return false without naming a check.
bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

void WriteHandles(Z_ByteWriter& out, const Z_ValueList<ObjectHandle>& list) {
  out.WriteU32(list.Count());
  for (auto* n = list.Head(); n; n = n->next) out.WriteU32(n->value);
}

bool ReadHandles(Z_ByteReader& in, std::vector<ObjectHandle>& out) {
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  // The count is tested before the resize, so a damaged one cannot ask for a huge allocation: 1000
  // handles need 4000 bytes still to come.
  if (!in.CanRead(n, 4)) return Fails("a band's reached count is beyond the bytes left");
  out.resize(n);
  for (ObjectHandle& h : out)
    if (!in.ReadU32(h)) return false;
  return true;
}

bool ReadBits(Z_ByteReader& in, Bits& bits) {
  const uint64_t at = in.Tell();
  Z_BitArray a;
  // Load can fail because the bytes ran out or because it refused the size; the reader is still
  // good only in the second case, and only that one names a check.
  if (!a.Load(in)) return in.Ok() ? Fails("a band filter's size is beyond the bytes left or too large") : false;
  bits.count = a.BitCount();
  bits.words.assign(a.Data(), a.Data() + a.WordCount());
  // Loading clears the tail; the stored word says whether it was set.
  if (const uint32_t used = bits.count % 32; used != 0) {
    // The words begin 8 bytes into the filter's record, so for 40 bits the last of the 2 words
    // lies at offset 12. A separate reader over those 4 bytes leaves the main reader's position
    // alone.
    Z_ByteReader last(in.Data() + at + 8 + 4ull * (a.WordCount() - 1), 4);
    uint32_t raw = 0;
    last.ReadU32(raw);
    // With 40 bits, 8 bits of the last word are used, and the tail counts as full when raw >> 8
    // equals 0x00FFFFFF. A count that divides by 32 has no tail and leaves the flag false.
    bits.fullTail = (raw >> used) == (0xFFFFFFFFu >> used);
  }
  return true;
}

// The filter as it was: a whole one keeps its set tail, so the next save
// writes the bytes this one read.
void Fill(Z_BitArray& out, const Bits& bits, uint32_t size) {
  out.Allocate(size);
  // SetAll must come before the loop: it fills the tail, and the loop then rewrites only the bits
  // below the size.
  if (bits.fullTail && bits.count == size) out.SetAll();
  // Bit 37 is found as bit 5 of word 1. When the stored count and the size differ, only the bits
  // they share are copied.
  for (uint32_t i = 0; i < size && i < bits.count; ++i) out.Set(i, (bits.words[i >> 5] >> (i & 31)) & 1u);
}

// Reads one record from its own id onwards; Parse has already put the stored id in b.id. The order
// of the reads is the file format and must stay in step with Write.
bool ParseBand(Z_ByteReader& in, uint32_t version, ParsedBand& b) {
  uint32_t ownId = 0;
  if (!in.ReadU32(ownId) || !in.ReadI32(b.kind) || !in.ReadI32(b.player)) return false;
  if (ownId != b.id) return Fails("a band's own id differs from its stored id");
  if (b.kind < Band::kKill || b.kind > Band::kDamageFraction) return Fails("a band's kind is outside 0..4");
  if (b.player < -1 || b.player > 9) return Fails("a band's player is outside -1..9");
  if (!in.ReadF32(b.centre.x) || !in.ReadF32(b.centre.y) || !in.ReadF32(b.centre.z) || !in.ReadF32(b.centre.w))
    return false;
  for (float& r : b.radii)
    if (!in.ReadF32(r)) return false;
  if (!in.ReadU32(b.startTime) || !in.ReadU32(b.duration)) return false;
  for (uint8_t& v : b.shape)
    if (!in.ReadU8(v)) return false;
  for (float& r : b.current)
    if (!in.ReadF32(r)) return false;
  for (uint8_t& v : b.affects)
    if (!in.ReadU8(v)) return false;
  for (std::vector<ObjectHandle>& list : b.reached)
    if (!ReadHandles(in, list)) return false;
  for (uint8_t& v : b.relations)
    if (!in.ReadU8(v)) return false;
  for (Bits& f : b.filters)
    if (!ReadBits(in, f)) return false;
  for (float& v : b.knockAndDamage)
    if (!in.ReadF32(v)) return false;
  // A version 1 record ends before this byte, so its band keeps the default of 0.
  if (version >= 2 && !in.ReadU8(b.noGibbing)) return false;
  if (!in.Ok()) return false;
  // The floats are tested together once the whole record is in, so a NaN or an infinity in one of
  // them rejects the save before Restore can copy it into a live band.
  bool finite = std::isfinite(b.centre.x) && std::isfinite(b.centre.y) && std::isfinite(b.centre.z) &&
                std::isfinite(b.centre.w);
  for (float r : b.radii) finite = finite && std::isfinite(r);
  for (float r : b.current) finite = finite && std::isfinite(r);
  for (float v : b.knockAndDamage) finite = finite && std::isfinite(v);
  return finite || Fails("a band's centre, radii or amounts are not finite");
}

}  // namespace

void SavedMagicRadii::Write(Z_ByteWriter& out) {
  // Without a manager a count of 0 is written, which Parse accepts as a valid empty set.
  if (!GrowingMagicRadiusManager::IsInitialised()) {
    out.WriteU32(0);
    return;
  }
  const Z_List<Band>& active = GrowingMagicRadiusManager::ActiveList();
  out.WriteU32(active.Count());
  for (auto* n = active.Head(); n; n = n->next) {
    const Band& b = *n->value;
    // The index goes out twice: Parse reads the first as the stored id and ParseBand checks the
    // second against it.
    out.WriteU32(uint32_t(b.index));
    out.WriteU32(uint32_t(b.index));
    out.WriteI32(b.kind);
    out.WriteI32(b.player);
    for (float v : {b.centre.x, b.centre.y, b.centre.z, b.centre.w}) out.WriteF32(v);
    for (float v : {b.startInner, b.startOuter, b.endInner, b.endOuter}) out.WriteF32(v);
    out.WriteU32(b.startTime);
    out.WriteU32(b.duration);
    for (uint8_t v : {b.distance3D, b.oncePerTarget, b.fade}) out.WriteU8(v);
    out.WriteF32(b.currentInner);
    out.WriteF32(b.currentOuter);
    for (uint8_t v : {b.affectsUnits, b.affectsBuildings, b.affectsObjects}) out.WriteU8(v);
    WriteHandles(out, b.affectedUnits);
    WriteHandles(out, b.affectedBuildings);
    WriteHandles(out, b.affectedObjects);
    for (uint8_t v : {b.affectsEnemies, b.affectsAllies, b.affectsNeutrals}) out.WriteU8(v);
    b.unitTypes.Save(out);
    b.buildingTypes.Save(out);
    b.objectTypes.Save(out);
    for (float v : {b.knockBackAngle, b.knockBackAngleSpread, b.knockBackForce, b.knockBackForceSpread, b.damageAmount,
                    b.damageFraction})
      out.WriteF32(v);
    out.WriteU8(b.noGibbing);
  }
}

bool SavedMagicRadii::Parse(Z_ByteReader& in) {
  // Emptying the scratch first means that a parse which fails later leaves present false, and
  // Restore then refuses to run.
  Discard();
  Parsed& p = P();
  const uint32_t version = SaveGameHeader::Word(kWord);
  if (version < 1 || version > kVersion) return Fails("the band version is not 1..2");
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (!in.CanRead(n, 4 + kMinBandBytes)) return Fails("the band count is beyond the bytes left");
  if (n > uint32_t(kBands)) return Fails("more bands than the pool holds");
  bool seen[kBands] = {};
  p.bands.resize(n);
  for (ParsedBand& b : p.bands) {
    if (!in.ReadU32(b.id)) return false;
    // The range test has to precede the lookup in seen, which has one entry per pool slot.
    if (b.id >= uint32_t(kBands)) return Fails("a band id is past the pool");
    if (seen[b.id]) return Fails("a band id is stored twice");
    seen[b.id] = true;
    if (!ParseBand(in, version, b)) return false;
  }
  p.present = true;
  return true;
}

bool SavedMagicRadii::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  // Init clears a manager that is set up already.
  GrowingMagicRadiusManager::Init();
  for (const ParsedBand& s : p.bands) {
    // Bands are taken in the order they were stored, which is the order of the active list at the
    // time of saving; RestoreBandOrder later compares the two.
    Band* b = GrowingMagicRadiusManager::TakeBandAtIndex(int32_t(s.id));
    if (!b) return Fails("a band's slot in the pool is taken");
    b->Reset();
    b->kind = s.kind;
    b->player = s.player;
    b->centre = s.centre;
    b->startInner = s.radii[0];
    b->startOuter = s.radii[1];
    b->endInner = s.radii[2];
    b->endOuter = s.radii[3];
    b->startTime = s.startTime;
    b->duration = s.duration;
    b->distance3D = s.shape[0];
    b->oncePerTarget = s.shape[1];
    b->fade = s.shape[2];
    b->currentInner = s.current[0];
    b->currentOuter = s.current[1];
    b->affectsUnits = s.affects[0];
    b->affectsBuildings = s.affects[1];
    b->affectsObjects = s.affects[2];
    // The three lists go through the same call, which is given the handle alone and not the list
    // it came from.
    for (const std::vector<ObjectHandle>& list : s.reached)
      for (ObjectHandle h : list) b->RestoreReached(h);
    b->affectsEnemies = s.relations[0];
    b->affectsAllies = s.relations[1];
    b->affectsNeutrals = s.relations[2];
    Fill(b->unitTypes, s.filters[0], Band::kUnitTypeBits);
    Fill(b->buildingTypes, s.filters[1], Band::kBuildingTypeBits);
    Fill(b->objectTypes, s.filters[2], Band::kObjectTypeBits);
    b->knockBackAngle = s.knockAndDamage[0];
    b->knockBackAngleSpread = s.knockAndDamage[1];
    b->knockBackForce = s.knockAndDamage[2];
    b->knockBackForceSpread = s.knockAndDamage[3];
    b->damageAmount = s.knockAndDamage[4];
    b->damageFraction = s.knockAndDamage[5];
    b->noGibbing = s.noGibbing;
  }
  return true;
}

void SavedMagicRadii::Discard() { P() = Parsed{}; }
