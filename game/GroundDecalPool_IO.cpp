// A ground-decal pool in saved games: the global pool is block 2, and the
// battle gear's range decals load through the same routines.
#include <algorithm>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "game/GroundDecalPool.h"

namespace {

// Returns false so that a check can report and fail in one statement; the callback is optional.
bool Failed(void (*fail)(const char*), const char* check) {
  if (fail) fail(check);
  return false;
}

}  // namespace

void GroundDecalPool::Save(Z_ByteWriter& out) {
  // Parse reads exactly this many slot and record pairs, so the count must match what the loop
  // writes.
  out.WriteU32(ActiveList().Count());
  for (Handle n = ActiveList().Head(); n; n = n->next) {
    const GroundDecal* d = static_cast<const GroundDecal*>(n->value);
    out.WriteU32(object_handle::SlotOf(d->scene.GetHandle()));
    d->Save(out);
  }
}

bool GroundDecalPool::Parse(Z_ByteReader& in, std::vector<ParsedDecal>& out, void (*fail)(const char*)) const {
  out.clear();
  const uint32_t sceneVersion = SceneObject::LoadingVersion();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  // The smallest decal: its slot, the oldest decal form, the scene object and the type.
  const uint64_t smallest = 4 + uint64_t(Z_Decal::kSavedSize[1]) + SceneObject::SavedSize(sceneVersion) + 4;
  // This and the next check come before the resize, so a corrupt count cannot size the vector.
  if (!in.CanRead(count, smallest)) return Failed(fail, "the decal count is beyond the bytes left");
  if (count > count_) return Failed(fail, "more decals than the pool holds");
  std::vector<uint8_t> taken(count_, 0);
  out.resize(count);
  for (ParsedDecal& p : out) {
    if (!in.ReadU32(p.slot)) return false;
    if (p.slot >= count_) return Failed(fail, "a decal's slot is outside the pool");
    if (taken[p.slot]) return Failed(fail, "a decal's slot is stored twice");
    taken[p.slot] = 1;
    // A record's length is not stored. CheckRecord walks over it, and the distance covered is the
    // length: from 100 to 180 means 80 bytes. The reader then goes back to copy them.
    const uint64_t start = in.Tell();
    if (!GroundDecal::CheckRecord(in, sceneVersion, p.slot))
      return Failed(fail, in.Ok() ? "a decal's record does not read or names another slot" : "the file ends inside a decal");
    const uint64_t end = in.Tell();
    in.Seek(start);
    p.record.resize(end - start);
    in.ReadBytes(p.record.data(), p.record.size());
  }
  return in.Ok();
}

bool GroundDecalPool::Restore(const std::vector<ParsedDecal>& decals) {
  // Puts the decals back on the free list, without which ClaimByIndex would find no slot to claim.
  // A failure further on leaves the decals loaded so far in the pool.
  ReleaseAll();
  for (const ParsedDecal& p : decals) {
    GroundDecal* d = ClaimByIndex(p.slot);
    Z_ByteReader in(p.record.data(), p.record.size());
    if (!d || !d->Load(in)) return false;
  }
  return true;
}

bool GroundDecalPool::Load(Z_ByteReader& in) {
  std::vector<ParsedDecal> decals;
  // Restore runs only after the whole block has parsed, so a bad block leaves the pool as it was.
  return Parse(in, decals) && Restore(decals);
}

// Returns how many slots were written, stopping at capacity; a result equal to capacity may
// therefore be a partial list.
uint32_t GroundDecalPool::ActiveSlots(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (Handle h = ActiveList().Head(); h && n < capacity; h = h->next)
    out[n++] = object_handle::SlotOf(static_cast<GroundDecal*>(h->value)->scene.GetHandle());
  return n;
}

uint32_t GroundDecalPool::FreeSlots(uint32_t* out, uint32_t capacity) {
  uint32_t n = 0;
  for (Handle h = FreeList().Head(); h && n < capacity; h = h->next)
    out[n++] = object_handle::SlotOf(static_cast<GroundDecal*>(h->value)->scene.GetHandle());
  return n;
}

bool GroundDecalPool::RestoreFreeOrder(const uint32_t* slots, const uint32_t* words, uint32_t count) {
  // Equal counts, together with the tests below that each slot is free and named once, prove that
  // the slots are exactly the free ones.
  if (count != FreeList().Count()) return false;
  std::vector<uint8_t> seen(count_, 0);
  using namespace object_handle;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t slot = slots[i];
    // The range test must come first, since the slot then indexes both arrays.
    if (slot >= count_ || seen[slot] || !FreeList().FindNode(&decals_[slot])) return false;
    if (KindOf(words[i]) != kGroundDecal || SlotOf(words[i]) != slot || !IsInactive(words[i])) return false;
    seen[slot] = 1;
  }
  // The list is emptied only after every entry has passed, which is what lets a refusal change
  // nothing.
  FreeList().Clear();
  for (uint32_t i = 0; i < count; ++i) {
    GroundDecal& d = decals_[slots[i]];
    d.scene.handle = words[i];
    FreeList().Add(&d);
  }
  return true;
}
