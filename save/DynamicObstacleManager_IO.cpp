// Saving and restoring the obstacle footprints and groups (the third record
// of block 4 of a saved game), and what those records leave out (a section
// of the continuity record).
#include <cmath>
#include <vector>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_OrientedBox.h"
#include "pathing/DynamicObstacleManager.h"
#include "pathing/ObstacleFootprint.h"
#include "pathing/ObstacleGroup.h"
#include "save/SaveGameBlocks.h"

namespace {

// Handle, kind, position, two rectangles of four corners, the box.
constexpr uint64_t kFootprintBytes = 4 + 4 + 16 + 2 * 32 + 48;
// A group with its key and no member: id, count, word.
constexpr uint64_t kLeastGroupBytes = 4 + 4 + 4 + 4;
constexpr uint32_t kNoFootprint = 0xFFFFFFFFu;

struct SavedGroup {
  int32_t id = 0;
  std::vector<uint32_t> members;  // positions in the stored footprints
  uint32_t signature = 0;
};
struct Parsed {
  bool present = false;
  std::vector<ObstacleFootprint> footprints;
  std::vector<SavedGroup> groups;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

struct SavedRest {
  std::vector<uint8_t> flags;  // eight per footprint
  struct Group {
    float bounds[4] = {};
    Z_Vector centre;
  };
  std::vector<Group> groups;
};
SavedRest& Rest() {
  static SavedRest rest;
  return rest;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

bool Finite(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void WriteCorners(Z_ByteWriter& out, const Z_Vector (&corners)[4]) {
  for (const Z_Vector& c : corners) {
    out.WriteF32(c.x);
    out.WriteF32(c.y);
  }
}

void ReadCorners(Z_ByteReader& in, Z_Vector (&corners)[4]) {
  for (Z_Vector& c : corners) {
    c = Z_Vector{0.0f, 0.0f, 0.0f, 1.0f};
    in.ReadF32(c.x);
    in.ReadF32(c.y);
  }
}

void WriteFootprint(Z_ByteWriter& out, const ObstacleFootprint& f) {
  out.WriteI32(f.handle);
  out.WriteI32(f.kind);
  WriteVector4(out, f.position);
  WriteCorners(out, f.corners);
  WriteCorners(out, f.innerCorners);
  f.box.Save(out);
}

bool ReadFootprint(Z_ByteReader& in, ObstacleFootprint& f) {
  in.ReadI32(f.handle);
  in.ReadI32(f.kind);
  ReadVector4(in, f.position);
  ReadCorners(in, f.corners);
  ReadCorners(in, f.innerCorners);
  if (!f.box.Load(in)) return false;
  bool finite = Finite(f.position) && Finite(f.box.halfExtents) && Finite(f.box.centre);
  const Z_Quaternion& q = f.box.orientation;
  finite = finite && std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
  for (int i = 0; i < 4; ++i) finite = finite && Finite(f.corners[i]) && Finite(f.innerCorners[i]);
  // The interval indexes and the detours would take them.
  if (!finite) return Fails("a footprint's values are not finite");
  return true;
}

}  // namespace

void DynamicObstacleManager::Save(Z_ByteWriter& out) {
  out.WriteU32(UsedFootprintCount());
  for (const ObstacleFootprint* f = FirstUsedFootprint(); f; f = NextUsedFootprint(f)) WriteFootprint(out, *f);
  out.WriteU32(UsedGroupCount());
  for (const ObstacleGroup* g = FirstUsedGroup(); g; g = NextUsedGroup(g)) {
    out.WriteI32(g->id);
    out.WriteI32(g->id);
    out.WriteU32(g->MemberCount());
    for (auto* n = g->members.Head(); n; n = n->next) out.WriteI32(n->value->handle);
    out.WriteU32(g->signature);
  }
}

bool DynamicObstacleManager::Parse(Z_ByteReader& in) {
  DiscardParsed();
  Parsed& p = P();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > kFootprintCount) return Fails("more than 1000 footprints");
  if (!in.CanRead(count, kFootprintBytes)) return Fails("the footprint count is beyond the bytes left");
  p.footprints.resize(count);
  for (ObstacleFootprint& f : p.footprints)
    if (!ReadFootprint(in, f)) return false;
  if (!in.ReadU32(count)) return false;
  if (count > kGroupCount) return Fails("more than 800 obstacle groups");
  if (!in.CanRead(count, kLeastGroupBytes)) return Fails("the obstacle-group count is beyond the bytes left");
  std::vector<uint8_t> seen(kGroupCount + 1, 0);
  // A footprint stands in one group: two would both give it back to the pool.
  std::vector<uint8_t> claimed(p.footprints.size(), 0);
  p.groups.resize(count);
  for (SavedGroup& g : p.groups) {
    uint32_t key = 0, members = 0;
    in.ReadU32(key);
    in.ReadI32(g.id);
    if (!in.ReadU32(members)) return false;
    if (key < 1 || key > kGroupCount) return Fails("an obstacle-group id is outside 1..800");
    if (seen[key]) return Fails("an obstacle-group id is stored twice");
    seen[key] = 1;
    if (g.id != int32_t(key)) return Fails("an obstacle-group record's id is not its key");
    if (!in.CanRead(members, 4)) return Fails("an obstacle group's member count is beyond the bytes left");
    g.members.resize(members);
    for (uint32_t& m : g.members) {
      int32_t handle = -1;
      if (!in.ReadI32(handle)) return false;
      // The first footprint in the stored order with that owner.
      m = kNoFootprint;
      for (uint32_t i = 0; i < p.footprints.size() && m == kNoFootprint; ++i)
        if (p.footprints[i].handle == handle) m = i;
      if (m == kNoFootprint) return Fails("an obstacle group's key matches no footprint");
      if (claimed[m]) return Fails("a footprint is claimed twice");
      claimed[m] = 1;
    }
    if (!in.ReadU32(g.signature)) return false;
  }
  p.present = true;
  return true;
}

bool DynamicObstacleManager::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  if (!IsInitialised() && !Init()) return false;
  LevelReset();
  // Footprints no group holds come back from the level reset's group walk
  // only through their group: free every one left over first.
  while (ObstacleFootprint* f = FirstUsedFootprint()) FreeFootprint(f);
  // Takes go to the front of the used lists: the last stored is taken first,
  // so the lists stand as they were saved.
  std::vector<ObstacleFootprint*> taken(p.footprints.size(), nullptr);
  for (size_t i = p.footprints.size(); i-- > 0;) {
    ObstacleFootprint* f = AllocateFootprint();
    if (!f) return LevelReset(), false;
    const ObstacleFootprint& s = p.footprints[i];
    f->handle = s.handle;
    f->kind = s.kind;
    f->OpenAll();
    f->position = s.position;
    f->box = s.box;
    for (int c = 0; c < 4; ++c) {
      f->corners[c] = s.corners[c];
      f->innerCorners[c] = s.innerCorners[c];
    }
    f->source = nullptr;
    taken[i] = f;
  }
  std::vector<uint8_t> placed(p.footprints.size(), 0);
  for (size_t i = p.groups.size(); i-- > 0;) {
    const SavedGroup& s = p.groups[i];
    ObstacleGroup* g = AllocateGroupWithId(s.id);
    if (!g) return LevelReset(), false;
    g->Reset();
    // Stored in member order already: appended as they stand.
    for (uint32_t m : s.members) {
      g->members.Add(taken[m]);
      placed[m] = 1;
    }
    g->signature = s.signature;
  }
  // A footprint no group took would never go back to the pool.
  for (size_t i = 0; i < taken.size(); ++i)
    if (!placed[i]) FreeFootprint(taken[i]);
  return true;
}

void DynamicObstacleManager::DiscardParsed() { P() = Parsed{}; }

void DynamicObstacleManager::SaveRest(Z_ByteWriter& out) {
  out.WriteU32(UsedFootprintCount());
  for (const ObstacleFootprint* f = FirstUsedFootprint(); f; f = NextUsedFootprint(f))
    for (int i = 0; i < 4; ++i) {
      out.WriteU8(f->sideOpen[i]);
      out.WriteU8(f->cornerOpen[i]);
    }
  out.WriteU32(UsedGroupCount());
  for (const ObstacleGroup* g = FirstUsedGroup(); g; g = NextUsedGroup(g)) {
    for (float b : g->bounds) out.WriteF32(b);
    WriteVector4(out, g->centre);
  }
}

bool DynamicObstacleManager::ParseRest(Z_ByteReader& in) {
  SavedRest& r = Rest();
  r = SavedRest{};
  uint32_t count = 0;
  if (!in.ReadU32(count) || count > kFootprintCount || !in.CanRead(count, 8)) return false;
  r.flags.resize(size_t(count) * 8);
  for (uint8_t& b : r.flags) in.ReadU8(b);
  if (!in.ReadU32(count) || count > kGroupCount || !in.CanRead(count, 32)) return false;
  r.groups.resize(count);
  for (SavedRest::Group& g : r.groups) {
    for (float& b : g.bounds) in.ReadF32(b);
    ReadVector4(in, g.centre);
    if (!in.Ok() || !Finite(g.centre)) return false;
    for (float b : g.bounds)
      if (!std::isfinite(b)) return false;
  }
  return in.Ok();
}

bool DynamicObstacleManager::RestoreRest() {
  SavedRest& r = Rest();
  // The section belongs to the records the block restored.
  if (r.flags.size() != size_t(UsedFootprintCount()) * 8 || r.groups.size() != UsedGroupCount()) return false;
  size_t k = 0;
  for (ObstacleFootprint* f = FirstUsedFootprint(); f; f = NextUsedFootprint(f))
    for (int i = 0; i < 4; ++i) {
      f->sideOpen[i] = r.flags[k++];
      f->cornerOpen[i] = r.flags[k++];
    }
  size_t i = 0;
  for (ObstacleGroup* g = FirstUsedGroup(); g; g = NextUsedGroup(g), ++i) {
    for (int b = 0; b < 4; ++b) g->bounds[b] = r.groups[i].bounds[b];
    g->centre = r.groups[i].centre;
  }
  r = SavedRest{};
  return true;
}
