/*
 * Writes, parses and restores a record of generator states, pool slot orders and section bytes
 * that follows the save's last block. Pools and sections are registered first, since parsing looks
 * each stored id up in those tables and refuses an unknown one. Parse checks the trailer at the
 * end of the file, then lets ParseRecord fill one shared scratch, which is marked present only
 * once everything has passed. Restore later hands that scratch to the registered callbacks and
 * finally sets the generators. Sections keep their parsed data themselves; the scratch holds just
 * their ids.
 */
#include "save/SaveGameContinuity.h"

#include <cstring>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "save/SaveGame.h"
#include "scene/SynchronisedRandoms.h"

namespace {

constexpr char kMagic[4] = {'K', 'C', 'N', 'T'};

SaveGameContinuity::Pool g_pools[SaveGameContinuity::kMaxPools];
uint32_t g_poolCount = 0;
SaveGameContinuity::Section g_sections[SaveGameContinuity::kMaxSections];
uint32_t g_sectionCount = 0;

struct StoredPool {
  uint32_t id = 0;
  // words runs parallel to free: words[i] is the handle word of slot free[i].
  std::vector<uint32_t> active, free, words;
};
struct Scratch {
  bool present = false;
  Z_Random generators[SaveGameContinuity::kGenerators];
  std::vector<StoredPool> pools;
  std::vector<uint32_t> sections;  // ids of the sections parsed
};
Scratch& S() {
  static Scratch s;
  return s;
}
const char* g_check = nullptr;

// Index 0 is the general generator and 1 to 13 map to purposes 0 to 12, which makes the 14 of
// kGenerators. Save and restore both go through this mapping, so the stored order holds.
Z_Random* Generator(uint32_t i) { return i == 0 ? &SynchronisedRandoms::General() : SynchronisedRandoms::PurposeAt(int(i) - 1); }

const SaveGameContinuity::Pool* FindPool(uint32_t id) {
  for (uint32_t i = 0; i < g_poolCount; ++i)
    if (g_pools[i].id == id) return &g_pools[i];
  return nullptr;
}
const SaveGameContinuity::Section* FindSection(uint32_t id) {
  for (uint32_t i = 0; i < g_sectionCount; ++i)
    if (g_sections[i].id == id) return &g_sections[i];
  return nullptr;
}

// A later call replaces the earlier text. It always returns false, so it can stand as the last
// operand of a condition.
bool Fails(const char* check) {
  g_check = check;
  return false;
}

bool ReadSlots(Z_ByteReader& in, std::vector<uint32_t>& out, uint32_t capacity) {
  uint32_t count = 0;
  // The count is held against the capacity and the bytes left before the resize, so a damaged
  // count cannot cause a huge allocation.
  if (!in.ReadU32(count) || count > capacity || !in.CanRead(count, 4)) return false;
  out.resize(count);
  for (uint32_t& v : out) in.ReadU32(v);
  return in.Ok();
}

// Appends to the scratch as it goes, so the caller must empty it beforehand and again after a
// failure.
bool ParseRecord(Z_ByteReader& in) {
  Scratch& s = S();
  char magic[4] = {};
  uint32_t version = 0;
  if (!in.ReadBytes(magic, 4) || !in.ReadU32(version)) return Fails("the continuity record is cut");
  if (std::memcmp(magic, kMagic, 4) != 0) return Fails("the continuity record does not start with KCNT");
  if (version > SaveGameContinuity::kVersion) return Fails("the continuity record's version is newer than this program's");
  for (Z_Random& r : s.generators)
    if (!r.Load(in)) return Fails(in.Ok() ? "a synchronised generator's position is outside its state" : "the continuity record is cut");
  uint32_t pools = 0;
  if (!in.ReadU32(pools)) return Fails("the continuity record is cut");
  if (pools > SaveGameContinuity::kMaxPools) return Fails("more pools than this program registers");
  for (uint32_t p = 0; p < pools; ++p) {
    StoredPool stored;
    if (!in.ReadU32(stored.id)) return Fails("the continuity record is cut");
    const SaveGameContinuity::Pool* pool = FindPool(stored.id);
    // The registered pool supplies the capacity that the following checks need, so an unknown id
    // cannot be skipped.
    if (!pool) return Fails("a pool this program does not keep");
    for (const StoredPool& other : s.pools)
      if (other.id == stored.id) return Fails("a pool stored twice");
    if (!ReadSlots(in, stored.active, pool->capacity) || !ReadSlots(in, stored.free, pool->capacity))
      return Fails(in.Ok() ? "a pool's slot count is beyond the pool" : "the continuity record is cut");
    // The handle words have no count of their own; there is one for each free slot.
    if (!in.CanRead(stored.free.size(), 4)) return Fails("the continuity record is cut");
    stored.words.resize(stored.free.size());
    for (uint32_t& w : stored.words) in.ReadU32(w);
    // Every slot once, in one of the two lists.
    if (stored.active.size() + stored.free.size() != pool->capacity) return Fails("a pool's slots do not add up to the pool");
    std::vector<uint8_t> seen(pool->capacity, 0);
    for (const std::vector<uint32_t>* list : {&stored.active, &stored.free})
      for (uint32_t slot : *list) {
        // The range test must come first, as it guards the index into seen.
        if (slot >= pool->capacity || seen[slot]) return Fails("a pool's slot is outside the pool or listed twice");
        seen[slot] = 1;
      }
    s.pools.push_back(std::move(stored));
  }
  uint32_t sections = 0;
  if (!in.ReadU32(sections)) return Fails("the continuity record is cut");
  if (sections > SaveGameContinuity::kMaxSections) return Fails("more sections than this program registers");
  for (uint32_t i = 0; i < sections; ++i) {
    uint32_t id = 0, length = 0;
    if (!in.ReadU32(id) || !in.ReadU32(length) || !in.CanRead(length)) return Fails("the continuity record is cut");
    const SaveGameContinuity::Section* section = FindSection(id);
    if (!section) return Fails("a section this program does not keep");
    for (uint32_t other : s.sections)
      if (other == id) return Fails("a section stored twice");
    // The section gets a reader limited to its own length, so it cannot run into the next section,
    // and it must use up all of its bytes. This reader moves apart from in, which is why in is
    // advanced separately below.
    Z_ByteReader body(in.Data() + in.Tell(), length);
    if (!section->parse || !section->parse(body) || !body.AtEnd()) return Fails("a section's bytes do not parse");
    in.Skip(length);
    s.sections.push_back(id);
  }
  if (!SaveGame::CheckSaveMarker(in)) return Fails("the continuity record's marker does not match");
  return true;
}

}  // namespace

bool SaveGameContinuity::RegisterPool(uint32_t id, uint32_t capacity, uint32_t (*active)(uint32_t*, uint32_t),
                                      uint32_t (*free)(uint32_t*, uint32_t), uint32_t (*handleWord)(uint32_t),
                                      bool (*restore)(const uint32_t*, uint32_t, const uint32_t*, const uint32_t*,
                                                      uint32_t)) {
  Pool pool;
  pool.id = id;
  pool.capacity = capacity;
  pool.active = active;
  pool.free = free;
  pool.handleWord = handleWord;
  pool.restore = restore;
  return RegisterPool(pool);
}

bool SaveGameContinuity::RegisterPool(const Pool& pool) {
  // Null callbacks are refused here because Write and Restore call them without a test. Unique ids
  // matter because parsing finds a pool by id alone.
  if (g_poolCount >= kMaxPools || FindPool(pool.id) || !pool.active || !pool.free || !pool.handleWord || !pool.restore)
    return false;
  g_pools[g_poolCount++] = pool;
  return true;
}

bool SaveGameContinuity::RegisterSection(const Section& section) {
  if (g_sectionCount >= kMaxSections || FindSection(section.id) || !section.write || !section.parse || !section.restore)
    return false;
  g_sections[g_sectionCount++] = section;
  return true;
}

void SaveGameContinuity::ClearAll() {
  // Old entries stay in the arrays but lie beyond the counts, so lookups no longer see them. The
  // scratch goes too, since its ids refer to these registrations.
  g_poolCount = g_sectionCount = 0;
  Discard();
}

void SaveGameContinuity::Write(Z_ByteWriter& out, uint64_t base) {
  // A file position, not an offset in out: with base 5000 and 100 bytes already in out, the record
  // starts at 5100.
  const uint64_t start = base + out.Size();
  out.WriteBytes(kMagic, 4);
  out.WriteU32(kVersion);
  for (uint32_t i = 0; i < kGenerators; ++i) Generator(i)->Save(out);
  out.WriteU32(g_poolCount);
  std::vector<uint32_t> active, free;
  for (uint32_t p = 0; p < g_poolCount; ++p) {
    const Pool& pool = g_pools[p];
    // Both buffers are sized to the full capacity, as either list alone may hold every slot.
    active.assign(pool.capacity, 0);
    free.assign(pool.capacity, 0);
    const uint32_t na = pool.active(active.data(), pool.capacity);
    const uint32_t nf = pool.free(free.data(), pool.capacity);
    out.WriteU32(pool.id);
    out.WriteU32(na);
    for (uint32_t i = 0; i < na; ++i) out.WriteU32(active[i]);
    out.WriteU32(nf);
    for (uint32_t i = 0; i < nf; ++i) out.WriteU32(free[i]);
    // Written in the order of the free list, which is how parsing pairs them up again.
    for (uint32_t i = 0; i < nf; ++i) out.WriteU32(pool.handleWord(free[i]));
  }
  out.WriteU32(g_sectionCount);
  for (uint32_t i = 0; i < g_sectionCount; ++i) {
    out.WriteU32(g_sections[i].id);
    // The length is unknown until the section has written, so a zero holds its place. If it sits
    // at 200 and the section writes 12 bytes, the size becomes 216 and the patch stores 216 - 200
    // - 4 = 12.
    const uint64_t lengthAt = out.Size();
    out.WriteU32(0);
    g_sections[i].write(out);
    out.PatchU32(lengthAt, static_cast<uint32_t>(out.Size() - lengthAt - 4));
  }
  // The closing marker is its own file position, so base has to be added here as well.
  out.WriteU64(base + out.Size());
  // The trailer is 4 + 4 + 8 = 16 bytes and must match kTrailerBytes, because Parse finds it by
  // counting back from the end of the file.
  out.WriteBytes(kMagic, 4);
  out.WriteU32(kVersion);
  out.WriteU64(start);
}

bool SaveGameContinuity::Parse(Z_ByteReader& in) {
  Discard();
  g_check = nullptr;
  // A save that ends at the last block is valid: the scratch stays empty and Restore then does
  // nothing.
  if (in.AtEnd()) return true;
  const uint64_t at = in.Tell();
  if (in.Remaining() < kTrailerBytes) return Fails("bytes after the last block hold no continuity record");
  Z_ByteReader trailer(in.Data() + in.Size() - kTrailerBytes, kTrailerBytes);
  char magic[4] = {};
  uint32_t version = 0;
  uint64_t start = 0;
  trailer.ReadBytes(magic, 4);
  trailer.ReadU32(version);
  trailer.ReadU64(start);
  if (std::memcmp(magic, kMagic, 4) != 0 || version != kVersion)
    return Fails("bytes after the last block hold no continuity record");
  if (start >= in.Size()) return Fails("the continuity record's start is outside the file");
  // The record must follow the last block directly, so stray bytes between the two are refused.
  if (start != at) return Fails("the continuity record does not start after the last block");
  // The record is read up to the trailer, and must end there.
  Z_ByteReader record(in.Data(), in.Size() - kTrailerBytes);
  // The reader spans the file from byte 0 and seeks forward, which keeps its positions equal to
  // file positions.
  record.Seek(at);
  const bool ok = ParseRecord(record) && (record.AtEnd() || Fails("bytes after the continuity record's marker"));
  // Done on success and failure alike: in ends either at the trailer or where the record stopped
  // reading.
  in.Seek(record.Tell());
  if (!ok) {
    Discard();
    return false;
  }
  in.Skip(kTrailerBytes);
  // Set last, so Restore never acts on a record that was only partly accepted.
  S().present = true;
  return true;
}

const char* SaveGameContinuity::FailedCheck() { return g_check ? g_check : "the continuity record does not parse"; }

bool SaveGameContinuity::Present() { return S().present; }

// The pointer aims into the scratch and holds only until the next Parse, Discard or ClearAll.
bool SaveGameContinuity::StoredActiveOrder(uint32_t id, const uint32_t*& slots, uint32_t& count) {
  for (const StoredPool& p : S().pools)
    if (p.id == id) {
      slots = p.active.data();
      count = static_cast<uint32_t>(p.active.size());
      return true;
    }
  return false;
}

// Pools come first, then sections, then generators. A failure returns at once: pools and sections
// already restored stay changed, and the generators are not assigned.
bool SaveGameContinuity::Restore() {
  Scratch& s = S();
  if (!s.present) return true;
  for (const StoredPool& stored : s.pools) {
    const Pool* pool = FindPool(stored.id);
    if (!pool || !pool->restore(stored.active.data(), static_cast<uint32_t>(stored.active.size()), stored.free.data(),
                                stored.words.data(), static_cast<uint32_t>(stored.free.size()))) {
      g_check = "a pool's free slots differ from the stored ones";
      return false;
    }
  }
  for (uint32_t id : s.sections) {
    const Section* section = FindSection(id);
    if (!section || !section->restore()) {
      g_check = "a section does not fit the battle";
      return false;
    }
  }
  // Coming last, this overwrites any draws the callbacks above may have made from the generators.
  for (uint32_t i = 0; i < kGenerators; ++i) *Generator(i) = s.generators[i];
  return true;
}

void SaveGameContinuity::Discard() {
  Scratch& s = S();
  // The generator copies in the scratch are left as they are; with this flag false, Restore does
  // not read them.
  s.present = false;
  s.pools.clear();
  s.pools.shrink_to_fit();
  s.sections.clear();
}
