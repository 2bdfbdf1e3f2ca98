// Saving and restoring the global spells under way and each player's spell
// switches.
#include "save/SavedGlobalSpells.h"

#include <cmath>
#include <vector>

#include "database/DatabaseRecords.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "powers/GlobalSpell.h"
#include "powers/GlobalSpellManager.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "save/SavedBattleGear.h"

namespace {

constexpr uint32_t kSpells = GlobalSpellManager::kSpellCount;
constexpr uint32_t kPlayers = GlobalSpellManager::kPlayerCount;
constexpr uint32_t kTypes = GlobalSpellManager::kTypeCount;
// The spells' decals: the spells lay none, so every record stores none.
constexpr uint32_t kNoDecal = 0xFFFFFFFFu;
// A rock: object, height, display height, the two turns, the two direction
// bytes and the speed.
constexpr uint64_t kStepBytes = 4 + 4 + 4 + 16 + 16 + 1 + 1 + 4;

// The record after its stored id, as short as its version allows: the own
// id, two times, two bytes, the point, caster, a byte, four words and the
// decal; version 2 adds the old list's count, a byte and a word; version 3
// drops the old list and adds the step count, three words and a byte.
uint64_t MinRecordBytes(uint32_t version) {
  const uint64_t first = 4 + 8 + 2 + 16 + 4 + 1 + 16 + 4;
  if (version == 1) return first;
  if (version == 2) return first + 4 + 1 + 4;
  return first + 1 + 4 + 4 + 13;
}

struct Parsed {
  bool present = false;
  uint32_t recordVersion = 0;
  std::vector<GlobalSpell> spells;
  uint8_t freeToCast[kPlayers] = {};
  uint32_t allowed[kPlayers] = {};
  bool hasEnabled = false;
  uint8_t enabled = 1;
  bool hasCastable = false;
  uint32_t castable[kPlayers] = {};
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

bool Finite(float v) { return std::isfinite(v); }
bool Finite(const Z_Vector& v) { return Finite(v.x) && Finite(v.y) && Finite(v.z) && Finite(v.w); }
bool Finite(const Z_Quaternion& q) { return Finite(q.x) && Finite(q.y) && Finite(q.z) && Finite(q.w); }

void WriteVector(Z_ByteWriter& out, float x, float y, float z, float w) {
  out.WriteF32(x);
  out.WriteF32(y);
  out.WriteF32(z);
  out.WriteF32(w);
}
bool ReadVector(Z_ByteReader& in, float& x, float& y, float& z, float& w) {
  return in.ReadF32(x) && in.ReadF32(y) && in.ReadF32(z) && in.ReadF32(w);
}

// The first ten bits of a stored set as a mask, any stored size.
bool ReadMask(Z_ByteReader& in, uint32_t& mask) {
  Z_BitArray bits;
  if (!bits.Load(in)) return in.Ok() ? Fails("a spell set's size is beyond the bytes left or too large") : false;
  mask = 0;
  for (uint32_t t = 0; t < kTypes && t < bits.BitCount(); ++t)
    if (bits.Test(t)) mask |= 1u << t;
  return true;
}

void WriteMask(Z_ByteWriter& out, uint32_t mask) {
  Z_BitArray bits;
  bits.Allocate(kTypes);
  for (uint32_t t = 0; t < kTypes; ++t)
    if ((mask >> t) & 1u) bits.Set(t, true);
  bits.Save(out);
}

void WriteSpell(Z_ByteWriter& out, const GlobalSpell& s) {
  out.WriteU32(uint32_t(s.index));
  out.WriteU32(s.startTime);
  out.WriteI32(s.type);
  out.WriteU8(s.running);
  out.WriteU8(s.recastableNow);
  WriteVector(out, s.point.x, s.point.y, s.point.z, s.point.w);
  out.WriteI32(s.caster);
  out.WriteU8(s.tickWork);
  out.WriteI32(s.gearInstance);
  out.WriteU32(s.targetUnit);
  out.WriteU32(s.created);
  out.WriteU32(s.remaining);
  out.WriteU32(kNoDecal);
  out.WriteU8(s.timed);
  out.WriteU32(s.lastTick);
  out.WriteU32(uint32_t(s.rocks.size()));
  for (const GlobalSpell::Rock& r : s.rocks) {
    out.WriteU32(r.object);
    out.WriteF32(r.height);
    out.WriteF32(r.heightCopy);
    WriteVector(out, r.orbit.x, r.orbit.y, r.orbit.z, r.orbit.w);
    WriteVector(out, r.display.x, r.display.y, r.display.z, r.display.w);
    out.WriteU8(r.rising);
    out.WriteU8(r.risingCopy);
    out.WriteF32(r.speed);
  }
  out.WriteU32(s.lastFrame);
  out.WriteF32(s.minimumHeight);
  out.WriteF32(s.maximumHeight);
  out.WriteU8(s.bobbing);
}

bool ReadRock(Z_ByteReader& in, GlobalSpell::Rock& r) {
  Z_Quaternion& o = r.orbit;
  Z_Quaternion& d = r.display;
  if (!in.ReadU32(r.object) || !in.ReadF32(r.height) || !in.ReadF32(r.heightCopy) ||
      !ReadVector(in, o.x, o.y, o.z, o.w) || !ReadVector(in, d.x, d.y, d.z, d.w) || !in.ReadU8(r.rising) ||
      !in.ReadU8(r.risingCopy) || !in.ReadF32(r.speed))
    return false;
  if (!Finite(r.height) || !Finite(r.heightCopy) || !Finite(o) || !Finite(d) || !Finite(r.speed))
    return Fails("a spell's rock is not finite");
  return true;
}

bool ParseSpell(Z_ByteReader& in, uint32_t version, uint32_t id, GlobalSpell& s) {
  s.Reset();
  s.index = int32_t(id);
  uint32_t ownId = 0, decal = 0;
  Z_Vector& p = s.point;
  if (!in.ReadU32(ownId) || !in.ReadU32(s.startTime) || !in.ReadI32(s.type) || !in.ReadU8(s.running) ||
      !in.ReadU8(s.recastableNow) || !ReadVector(in, p.x, p.y, p.z, p.w) || !in.ReadI32(s.caster) ||
      !in.ReadU8(s.tickWork) || !in.ReadI32(s.gearInstance) || !in.ReadU32(s.targetUnit) ||
      !in.ReadU32(s.created) || !in.ReadU32(s.remaining) || !in.ReadU32(decal))
    return false;
  if (ownId != id) return Fails("a spell's own id differs from its stored id");
  if (s.type < 0 || s.type >= int32_t(kTypes)) return Fails("a spell's type is outside 0..9");
  if (s.caster < -1 || s.caster > 9) return Fails("a spell's caster is outside -1..9");
  if (!Finite(s.point)) return Fails("a spell's point is not finite");
  if (s.gearInstance != -1 && !SavedBattleGear::ParsedHasInstance(s.gearInstance))
    return Fails("a spell's gear instance is no instance of the block");
  // No spell of this program lays a decal: one stored by another is read and
  // left alone.
  if (version == 2) {
    // The old steps: only the first word of each, the rock's object.
    uint32_t count = 0;
    if (!in.ReadU32(count)) return false;
    if (!in.CanRead(count, 4)) return Fails("a spell's old step list is beyond the bytes left");
    s.rocks.resize(count);
    for (GlobalSpell::Rock& r : s.rocks)
      if (!in.ReadU32(r.object)) return false;
  }
  if (version >= 2 && (!in.ReadU8(s.timed) || !in.ReadU32(s.lastTick))) return false;
  if (version >= 3) {
    uint32_t count = 0;
    if (!in.ReadU32(count)) return false;
    if (!in.CanRead(count, kStepBytes)) return Fails("a spell's step count is beyond the bytes left");
    const size_t first = s.rocks.size();
    s.rocks.resize(first + count);
    for (size_t i = first; i < s.rocks.size(); ++i)
      if (!ReadRock(in, s.rocks[i])) return false;
    if (!in.ReadU32(s.lastFrame) || !in.ReadF32(s.minimumHeight) || !in.ReadF32(s.maximumHeight) ||
        !in.ReadU8(s.bobbing))
      return false;
    if (!Finite(s.minimumHeight) || !Finite(s.maximumHeight)) return Fails("a spell's heights are not finite");
  }
  if (version < 2) {
    // A record without its times: timed when it had time left; its last
    // tick is worked out from its type's duration at the restore.
    s.timed = s.remaining != 0 ? 1 : 0;
    s.lastTick = s.startTime;
  }
  return in.Ok();
}

}  // namespace

void SavedGlobalSpells::Write(Z_ByteWriter& out) {
  const bool live = GlobalSpellManager::IsInitialised();
  out.WriteU32(live ? GlobalSpellManager::RunningCount() : 0);
  if (live)
    for (auto* n = GlobalSpellManager::RunningList().Head(); n; n = n->next) {
      out.WriteU32(uint32_t(n->value->index));
      WriteSpell(out, *n->value);
    }
  for (int32_t p = 0; p < int32_t(kPlayers); ++p) {
    out.WriteU8(GlobalSpellManager::FreeToCastByte(p));
    WriteMask(out, GlobalSpellManager::AllowedMask(p));
  }
  out.WriteU8(GlobalSpellManager::IsEnabled() ? 1 : 0);
  for (int32_t p = 0; p < int32_t(kPlayers); ++p) WriteMask(out, GlobalSpellManager::CastableMask(p));
}

bool SavedGlobalSpells::Parse(Z_ByteReader& in) {
  Discard();
  Parsed& p = P();
  const uint32_t recordVersion = SaveGameHeader::Word(kRecordWord);
  const uint32_t managerVersion = SaveGameHeader::Word(kManagerWord);
  if (recordVersion < 1 || recordVersion > kRecordVersion) return Fails("the spell record version is not 1..3");
  if (managerVersion < 1 || managerVersion > kManagerVersion) return Fails("the spell manager version is not 1..3");
  p.recordVersion = recordVersion;
  uint32_t n = 0;
  if (!in.ReadU32(n)) return false;
  if (!in.CanRead(n, 4 + MinRecordBytes(recordVersion))) return Fails("the spell count is beyond the bytes left");
  if (n > kSpells) return Fails("more spells than the manager holds");
  bool seen[kSpells] = {};
  p.spells.resize(n);
  for (GlobalSpell& s : p.spells) {
    uint32_t id = 0;
    if (!in.ReadU32(id)) return false;
    if (id >= kSpells) return Fails("a spell id is past the manager's records");
    if (seen[id]) return Fails("a spell id is stored twice");
    seen[id] = true;
    if (!ParseSpell(in, recordVersion, id, s)) return false;
  }
  for (uint32_t q = 0; q < kPlayers; ++q)
    if (!in.ReadU8(p.freeToCast[q]) || !ReadMask(in, p.allowed[q])) return false;
  if (managerVersion >= 2) {
    if (!in.ReadU8(p.enabled)) return false;
    p.hasEnabled = true;
  }
  if (managerVersion >= 3) {
    for (uint32_t& mask : p.castable)
      if (!ReadMask(in, mask)) return false;
    p.hasCastable = true;
  }
  p.present = true;
  return true;
}

bool SavedGlobalSpells::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  if (!GlobalSpellManager::IsInitialised()) GlobalSpellManager::Init();
  GlobalSpellManager::Reset();
  for (const GlobalSpell& s : p.spells) {
    if (!GlobalSpellManager::Record(s.type)) return Fails("a spell's type has no record");
    GlobalSpell* spell = GlobalSpellManager::TakeSpellAtIndex(s.index);
    if (!spell) return Fails("a spell's record is taken");
    *spell = s;
    if (p.recordVersion < 2 && s.timed) {
      // The time it had used: its type's duration less what was left.
      const GlobalSpellTypeRecord* r = GlobalSpellManager::Record(s.type);
      const uint32_t duration = r->duration > 0 ? uint32_t(r->duration) * 1000u : 0u;
      spell->lastTick = s.startTime + (duration > s.remaining ? duration - s.remaining : 0u);
    }
    if (p.recordVersion < 3) spell->lastFrame = spell->lastTick;
    GlobalSpellManager::HoldLoadedGear(*spell);
  }
  uint32_t castable[kPlayers];
  for (uint32_t q = 0; q < kPlayers; ++q) castable[q] = (1u << kTypes) - 1;
  if (p.hasCastable) {
    for (uint32_t q = 0; q < kPlayers; ++q) castable[q] = p.castable[q];
  } else {
    // An older file without the castable sets: a running spell that may not
    // be cast again holds its caster's bit, as it did when cast.
    for (const GlobalSpell& s : p.spells)
      if (s.running && !s.recastableNow && s.caster >= 0) castable[s.caster] &= ~(1u << uint32_t(s.type));
  }
  for (uint32_t q = 0; q < kPlayers; ++q)
    GlobalSpellManager::RestorePlayer(int32_t(q), p.freeToCast[q], p.allowed[q], castable[q]);
  if (p.hasEnabled) GlobalSpellManager::SetEnabled(p.enabled != 0);
  return true;
}

void SavedGlobalSpells::Discard() { P() = Parsed{}; }
