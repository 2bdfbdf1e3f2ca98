// Saving and restoring the projectiles in flight (block 3 of a saved game):
// the engine's projectiles in their own form, the live records each under
// its slot, the launch state and the pending chained shots; and what the
// records do not hold (a section of the continuity record).
#include <cmath>
#include <vector>

#include "database/DatabaseCatalogue.h"
#include "database/DatabaseRecords.h"
#include "effects/ProjectileEngine.h"
#include "effects/ProjectileInstance.h"
#include "effects/ProjectileManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

// The version table's words of the projectile record and of the manager.
constexpr uint32_t kRecordVersionWord = 1;
constexpr uint32_t kManagerVersionWord = 2;
// Version 2 added the splash damage at the end of a record.
constexpr uint32_t kRecordVersion = 2;
// Version 2 added the pending launches, version 3 their alternate byte and version 4 their splash
// damage.
constexpr uint32_t kManagerVersion = 4;
// Stands for "no engine projectile" in a record and "no current record" in the block. It cannot
// clash with a slot, as slots stay within 0..999.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
// A live record with its slot key, without the second launch value.
constexpr uint64_t kLeastRecordBytes = 4 + 4 * 5 + 2 + 4 + 4 + 1;
// The players a record may fire for: -1 (none) and 0..9.
constexpr int32_t kLastPlayer = 9;

// One record as plain values, held until Restore. The flight is kept by its engine id, because the
// engine object does not exist until the engine's own part has been loaded.
struct SavedRecord {
  uint32_t engineId = kNoIndex;
  uint32_t index = 0;
  int32_t weapon = -1;
  int32_t player = -1;
  ObjectHandle source = object_handle::kNone;
  uint16_t sourceKind = 0xFFFFu;
  float damage = 0.0f, splashDamage = 0.0f;
  uint32_t elapsed = 0;
  uint8_t finished = 0;
};

// The whole block after reading, kept apart from the live game so that a bad save is refused
// before anything in flight is touched.
struct Parsed {
  // Set as the last step of Parse, so a block that failed halfway is not taken by Restore.
  bool present = false;
  std::vector<uint8_t> engine;  // the engine's stored form, as read
  size_t engineCount = 0;
  std::vector<SavedRecord> records;
  uint32_t current = kNoIndex;
  ObjectHandle target = object_handle::kNone;
  std::vector<ProjectileChainRecord> chains;
};
// There is a single staging area, so a new Parse throws away the block read before it.
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

// The three lists share one order: entry i of keys and flying belongs to the record named by
// struck[i].
struct ParsedRest {
  std::vector<std::pair<uint32_t, ObjectHandle>> struck;  // live record, last struck object
  // Each live record's flight keys in the same order; empty in a section
  // written before they were kept (the flights then restart their keys).
  std::vector<ProjectileInstance::KeyState> keys;
  std::vector<uint8_t> flying;  // the record had its engine flight
};
ParsedRest& Rest() {
  static ParsedRest rest;
  return rest;
}

// Records the reason and returns false, so a check can fail in one statement. Where the bytes
// simply run out, the parsers here return false without naming a reason.
bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

// A zero word counts as version 1, the oldest form: records without splash damage and no pending
// launches.
uint32_t VersionOf(uint32_t word) {
  const uint32_t v = SaveGameHeader::Word(word);
  return v == 0 ? 1 : v;
}

bool ValidPlayer(int32_t player) { return player >= -1 && player <= kLastPlayer; }

bool HasWeaponRecord(int32_t weapon) {
  const WeaponTypeRecord* r = GetWeaponTypeRecord(weapon);
  return r && r->present;
}

void WriteFloatBits(Z_ByteWriter& out, float v) { out.WriteF32(v); }

// The least stored pending launch of a manager version.
uint64_t LeastChainBytes(uint32_t managerVersion) {
  // Comes to 52 bytes for version 2, 53 for version 3 and 57 for version 4, with an empty hit
  // list. Must be kept in step with ParseChain, since it bounds the launch count before memory is
  // set aside.
  return 4 + 4 + 16 + 4 + 4 + 4 + (managerVersion > 3 ? 4 : 0) + 4 + 4 + 4 + 4 + (managerVersion > 2 ? 1 : 0);
}

// Reads one launch in the order Save writes it. The values are checked after the reader is known
// to be good, so a short block is not reported as a bad value.
bool ParseChain(Z_ByteReader& in, uint32_t managerVersion, ProjectileChainRecord& c) {
  uint32_t count = 0;
  in.ReadI32(c.weapon);
  in.ReadU32(c.struck);
  in.ReadF32(c.launchPosition.x);
  in.ReadF32(c.launchPosition.y);
  in.ReadF32(c.launchPosition.z);
  in.ReadF32(c.launchPosition.w);
  in.ReadI32(c.player);
  in.ReadU32(c.nextTarget);
  in.ReadF32(c.damage);
  // In an older block the field is not stored and keeps the value a new ProjectileChainRecord
  // starts with.
  if (managerVersion > 3) in.ReadF32(c.splashDamage);
  in.ReadU32(c.elapsed);
  in.ReadU32(c.chainStep);
  in.ReadU32(c.source);
  if (!in.ReadU32(count)) return false;
  // Tested before the resize: a count of 0xFFFFFFFF would otherwise ask for about 16 GB of
  // handles.
  if (!in.CanRead(count, 4)) return Fails("a pending launch's hit count is beyond the bytes left");
  c.candidates.resize(count);
  for (uint32_t& h : c.candidates) in.ReadU32(h);
  if (managerVersion > 2) in.ReadU8(c.alternate);
  if (!in.Ok()) return false;
  const Z_Vector& p = c.launchPosition;
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z) || !std::isfinite(p.w))
    return Fails("a pending launch's position is not finite");
  if (!std::isfinite(c.damage) || !std::isfinite(c.splashDamage)) return Fails("a pending launch's damage is not finite");
  if (!ValidPlayer(c.player)) return Fails("a pending launch's player is outside -1..9");
  return true;
}

}  // namespace

// Writes the newest form in full, so a reader must find record version 2 and manager version 4 in
// the header's words. Parse reads the same fields in the same order; a field added here needs a
// new version and a matching condition there.
void ProjectileManager::Save(Z_ByteWriter& out) {
  ProjectileEngine::Save(out);
  uint32_t n = 0;
  while (LiveAt(n)) ++n;
  out.WriteU32(n);
  for (uint32_t i = 0; i < n; ++i) {
    const ProjectileRecord& r = *LiveAt(i);
    // The slot goes out twice, as the key and again inside the record, and Parse refuses a block
    // where the two differ.
    out.WriteU32(r.index);
    out.WriteU32(r.engine ? r.engine->id : kNoIndex);
    out.WriteU32(r.index);
    out.WriteI32(r.weapon);
    out.WriteI32(r.player);
    out.WriteU32(r.source);
    out.WriteU16(r.sourceKind);
    WriteFloatBits(out, r.damage);
    out.WriteU32(r.elapsed);
    out.WriteU8(r.finished);
    // Stands after the finished byte and not beside the damage, because older records end at that
    // byte.
    WriteFloatBits(out, r.splashDamage);
  }
  const ProjectileRecord* current = CurrentRecord();
  out.WriteU32(current ? current->index : kNoIndex);
  // A target that has gone is stored as none.
  ObjectHandle target = ContextTarget();
  const Services& s = GetServices();
  // Without an isActive service the target cannot be confirmed, so it is stored as none as well.
  if (target != object_handle::kNone && (!s.isActive || !s.isActive(target))) target = object_handle::kNone;
  out.WriteU32(target);
  // The launch's aim is worked out again at each launch: none is kept.
  for (int i = 0; i < 3; ++i) out.WriteF32(0.0f);
  const std::vector<ProjectileChainRecord>& chains = PendingChains();
  out.WriteU32(uint32_t(chains.size()));
  for (const ProjectileChainRecord& c : chains) {
    out.WriteI32(c.weapon);
    out.WriteU32(c.struck);
    out.WriteF32(c.launchPosition.x);
    out.WriteF32(c.launchPosition.y);
    out.WriteF32(c.launchPosition.z);
    out.WriteF32(c.launchPosition.w);
    out.WriteI32(c.player);
    out.WriteU32(c.nextTarget);
    out.WriteF32(c.damage);
    out.WriteF32(c.splashDamage);
    out.WriteU32(c.elapsed);
    out.WriteU32(c.chainStep);
    out.WriteU32(c.source);
    out.WriteU32(uint32_t(c.candidates.size()));
    for (uint32_t h : c.candidates) out.WriteU32(h);
    out.WriteU8(c.alternate);
  }
}

// Checks the block completely and fills the staging area; the live projectiles are left to
// Restore.
bool ProjectileManager::Parse(Z_ByteReader& in) {
  DiscardParsed();
  Parsed& p = P();
  const uint32_t recordVersion = VersionOf(kRecordVersionWord);
  const uint32_t managerVersion = VersionOf(kManagerVersionWord);
  if (recordVersion > kRecordVersion) return Fails("the projectile version is newer than this program's");
  if (managerVersion > kManagerVersion) return Fails("the projectile-manager version is newer than this program's");
  // Remembered so that the engine's bytes can be copied once its parser has shown where they end.
  const uint64_t engineStart = in.Tell();
  std::vector<uint32_t> engineIds;
  if (!ProjectileEngine::Parse(in, engineIds)) {
    // Tells a block that ran out of bytes from one whose engine part has bad content; the second
    // gets a reason.
    if (!in.Ok()) return false;
    return Fails("the engine's projectiles do not read");
  }
  // Parsing yields only the ids, so the raw bytes are kept for Restore to load from. The copy also
  // means the reader's buffer may be gone by then.
  p.engine.assign(in.Data() + engineStart, in.Data() + in.Tell());
  p.engineCount = engineIds.size();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > kRecordCount) return Fails("more than 1000 projectiles");
  // 35 bytes for version 1 and 39 with the splash damage. A count of 10 in version 2 therefore
  // needs at least 390 bytes left.
  const uint64_t least = kLeastRecordBytes + (recordVersion >= 2 ? 4 : 0);
  if (!in.CanRead(count, least)) return Fails("the projectile count is beyond the bytes left");
  // Marks the slots met so far, to find duplicates and later to check the current record.
  std::vector<uint8_t> seen(kRecordCount, 0);
  p.records.resize(count);
  for (SavedRecord& r : p.records) {
    uint32_t key = 0;
    in.ReadU32(key);
    in.ReadU32(r.engineId);
    in.ReadU32(r.index);
    in.ReadI32(r.weapon);
    in.ReadI32(r.player);
    in.ReadU32(r.source);
    in.ReadU16(r.sourceKind);
    in.ReadF32(r.damage);
    in.ReadU32(r.elapsed);
    in.ReadU8(r.finished);
    if (recordVersion >= 2) in.ReadF32(r.splashDamage);
    if (!in.Ok()) return false;
    // Has to precede the lookup in seen, which has one entry per slot.
    if (key >= kRecordCount) return Fails("a projectile slot is outside 0..999");
    if (seen[key]) return Fails("a projectile slot is stored twice");
    seen[key] = 1;
    if (r.index != key) return Fails("a projectile record's slot is not its key");
    if (!HasWeaponRecord(r.weapon)) return Fails("a projectile's type has no record");
    if (!ValidPlayer(r.player)) return Fails("a projectile's player is outside -1..9");
    if (!std::isfinite(r.damage) || !std::isfinite(r.splashDamage)) return Fails("a projectile's damage is not finite");
    // Looks through the records before this one. Two records sharing a flight would both become
    // its owner in Restore; records without a flight may repeat kNoIndex freely.
    if (r.engineId != kNoIndex)
      for (const SavedRecord* o = p.records.data(); o != &r; ++o)
        if (o->engineId == r.engineId) return Fails("an engine projectile is claimed by two records");
  }
  float position[3] = {};
  in.ReadU32(p.current);
  in.ReadU32(p.target);
  for (float& v : position) in.ReadF32(v);
  if (!in.Ok()) return false;
  // The range is tested first, so that seen is not read past its end. A valid slot that no record
  // filled is refused too.
  if (p.current != kNoIndex && (p.current >= kRecordCount || !seen[p.current]))
    return Fails("the current record names no projectile read here");
  // The position is read to keep the reader in step and checked, but not kept.
  for (float v : position)
    if (!std::isfinite(v)) return Fails("the launch target's position is not finite");
  if (managerVersion >= 2) {
    uint32_t pending = 0;
    if (!in.ReadU32(pending)) return false;
    if (!in.CanRead(pending, LeastChainBytes(managerVersion))) return Fails("the pending launch count is beyond the bytes left");
    p.chains.resize(pending);
    for (ProjectileChainRecord& c : p.chains)
      if (!ParseChain(in, managerVersion, c)) return false;
  }
  p.present = true;
  return true;
}

// Needs a successful Parse. The order matters: clear the battle, load the engine's flights, fill
// the records and tie them to the flights, then set what refers to the records. The pending
// launches are moved out of the staging area, so another Restore needs a new Parse.
bool ProjectileManager::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  // Without the manager nothing can fly: only a block without shots fits.
  if (!IsReady()) return p.engineCount == 0 && p.records.empty() && p.chains.empty() && p.current == kNoIndex;
  EndBattle();
  Z_ByteReader engine(p.engine.data(), p.engine.size());
  if (!ProjectileEngine::Load(engine)) return false;
  for (const SavedRecord& s : p.records) {
    ProjectileRecord* r = RestoreRecord(int32_t(s.index));
    if (!r) {
      // A slot that cannot be taken undoes the records and flights restored so far, leaving no
      // half-filled battle.
      EndBattle();
      return false;
    }
    r->weapon = s.weapon;
    r->player = s.player;
    r->source = s.source;
    r->sourceKind = s.sourceKind;
    r->damage = s.damage;
    r->splashDamage = s.splashDamage;
    r->elapsed = s.elapsed;
    r->finished = s.finished;
    // A flight that ended before the save is simply not there.
    r->engine = ProjectileEngine::FindById(s.engineId);
    if (r->engine) {
      // The record points to its flight and the flight back to its record; a linked flight gets
      // the same owner, so both lead to this record.
      r->engine->owner = r;
      if (r->engine->link) r->engine->link->owner = r;
    }
  }
  // The current record was saved as a slot and can be turned into a pointer only now that the
  // records are live.
  RestoreLaunchState(p.current == kNoIndex ? nullptr : FindLiveRecord(int32_t(p.current)), p.target);
  ReplacePendingChains(std::move(p.chains));
  return true;
}

// Empties the staged block only; what ParseRest has read stays.
void ProjectileManager::DiscardParsed() { P() = Parsed{}; }

// Writes two runs over the live records in the same order: slots with their last struck object,
// then flight flags with key states. The second run is separate so that a section may end after
// the first.
void ProjectileManager::SaveRest(Z_ByteWriter& out) {
  uint32_t n = 0;
  while (LiveAt(n)) ++n;
  out.WriteU32(n);
  for (uint32_t i = 0; i < n; ++i) {
    out.WriteU32(LiveAt(i)->index);
    out.WriteU32(LiveAt(i)->previousTarget);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const ProjectileInstance* flight = LiveAt(i)->engine;
    out.WriteU8(flight ? 1 : 0);
    if (flight) flight->WriteKeyState(out);
  }
}

bool ProjectileManager::ParseRest(Z_ByteReader& in) {
  ParsedRest& r = Rest();
  r = ParsedRest{};
  uint32_t count = 0;
  // Each pair takes 8 bytes, so a count of 3 needs 24 bytes left before the list is sized.
  if (!in.ReadU32(count) || count > kRecordCount || !in.CanRead(count, 8)) return false;
  r.struck.resize(count);
  for (auto& [index, handle] : r.struck) {
    in.ReadU32(index);
    in.ReadU32(handle);
    if (index >= kRecordCount) return false;
  }
  // A section that ends here has no flight keys; keys and flying stay empty and RestoreRest skips
  // its second part.
  if (in.AtEnd()) return in.Ok();
  r.keys.resize(count);
  r.flying.resize(count);
  for (uint32_t i = 0; i < count; ++i) {
    // The flag must be exactly 0 or 1, and a key state follows only after a 1. Any other value
    // means the reader is out of step.
    if (!in.ReadU8(r.flying[i]) || r.flying[i] > 1) return false;
    if (r.flying[i] && !ProjectileInstance::ReadKeyState(in, r.keys[i])) return false;
  }
  return in.Ok();
}

// Has to run after Restore, since it looks up the records that Restore made live. The slots are
// checked in a loop of their own before the first record is changed.
bool ProjectileManager::RestoreRest() {
  ParsedRest& r = Rest();
  // The section belongs to the records the block restored.
  for (const auto& [index, handle] : r.struck)
    if (!FindLiveRecord(int32_t(index))) return false;
  for (const auto& [index, handle] : r.struck) FindLiveRecord(int32_t(index))->previousTarget = handle;
  for (size_t i = 0; i < r.keys.size(); ++i) {
    ProjectileInstance* flight = FindLiveRecord(int32_t(r.struck[i].first))->engine;
    // The keys fit only if the flight exists now exactly when it did at the save.
    if ((r.flying[i] != 0) != (flight != nullptr)) return false;
    if (flight && !flight->ApplyKeyState(r.keys[i])) return false;
  }
  r = ParsedRest{};
  return true;
}
