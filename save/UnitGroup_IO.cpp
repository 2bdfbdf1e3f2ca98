// Saving and restoring the group moves (the second record of block 4 of a
// saved game): the formations with their members, then the move groups with
// their formations' ids, then the manager's switch.
#include <cmath>
#include <vector>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "pathing/Formation.h"
#include "pathing/FormationPool.h"
#include "pathing/MoveGroup.h"
#include "pathing/UnitGroup.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

// The version table's word of the record, and this program's version.
constexpr uint32_t kGroupVersionWord = 14;
// Version 2 adds the manager's switch, one byte at the end of the record; version 1 stops after
// the move groups.
constexpr uint32_t kGroupVersion = 2;
// Ids run from 1 to this count, so tables indexed by id need one entry more.
constexpr uint32_t kFormationCount = FormationPool::kCount;
// A formation with its key and no member; a move group with its key and no
// formation.
constexpr uint64_t kLeastFormationBytes = 4 + 5 * 16 + 4 + 1 + 1 + 4 + 4 + 2 * 16 + 4 + 3 * 4;
// This comes to 28 bytes, and the least formation above to 146.
constexpr uint64_t kLeastGroupBytes = 4 + 16 + 4 + 4;

// A formation as plain values. Its move group is not among them: Restore sets that link from the
// groups' own lists.
struct SavedFormation {
  Z_Vector spare, pathCentre;
  Z_Quaternion memberTurn, routeTurn, slotOrientation;
  int32_t reserved = 0;
  uint8_t resetMark = 1, refreshMark = 0;
  int32_t id = 0, spareIndex = -1;
  Z_Vector centroid, groupOffset;
  std::vector<ObjectHandle> members;
  float speed = 0.0f, width = 0.0f, depth = 0.0f;
};
// A move group names its formations by id, since pointers mean nothing in a file.
struct SavedGroup {
  uint32_t id = 0;
  Z_Vector centroid;
  uint32_t tick = 0;
  std::vector<uint32_t> formations;
};
// What Parse hands to Restore. The present flag is set once the whole record has been accepted, so
// contents left by a failed parse are never restored.
struct Parsed {
  bool present = false;
  std::vector<SavedFormation> formations;
  std::vector<SavedGroup> groups;
  bool hasSwitch = false;
  uint8_t enabled = 1;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

bool Finite(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}
bool Finite(const Z_Quaternion& q) {
  return std::isfinite(q.w) && std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z);
}

// The scalar part w goes first, ahead of x, y and z, and ReadQuaternion expects it there.
void WriteQuaternion(Z_ByteWriter& out, const Z_Quaternion& q) {
  out.WriteF32(q.w);
  out.WriteF32(q.x);
  out.WriteF32(q.y);
  out.WriteF32(q.z);
}
void ReadQuaternion(Z_ByteReader& in, Z_Quaternion& q) {
  in.ReadF32(q.w);
  in.ReadF32(q.x);
  in.ReadF32(q.y);
  in.ReadF32(q.z);
}

void WriteFormation(Z_ByteWriter& out, const Formation& f) {
  WriteVector4(out, f.spare);
  WriteVector4(out, f.pathCentre);
  for (const Z_Quaternion* q : {&f.memberTurn, &f.routeTurn, &f.slotOrientation}) WriteQuaternion(out, *q);
  out.WriteI32(f.reserved);
  out.WriteU8(f.resetMark);
  out.WriteU8(f.refreshMark);
  out.WriteI32(f.id);
  out.WriteI32(f.spareIndex);
  WriteVector4(out, f.centroid);
  WriteVector4(out, f.groupOffset);
  uint32_t count = 0;
  // Counted by walking the same list that is written next, so the count and the handles that
  // follow agree.
  for (auto* n = f.members.Head(); n; n = n->next) ++count;
  out.WriteU32(count);
  for (auto* n = f.members.Head(); n; n = n->next) out.WriteU32(n->value);
  out.WriteF32(f.speed);
  out.WriteF32(f.width);
  out.WriteF32(f.depth);
}

// Most reads go unchecked and are covered by the one Ok test near the end. The member count is the
// exception, because it sizes a vector straight away.
bool ReadFormation(Z_ByteReader& in, SavedFormation& f) {
  ReadVector4(in, f.spare);
  ReadVector4(in, f.pathCentre);
  for (Z_Quaternion* q : {&f.memberTurn, &f.routeTurn, &f.slotOrientation}) ReadQuaternion(in, *q);
  in.ReadI32(f.reserved);
  in.ReadU8(f.resetMark);
  in.ReadU8(f.refreshMark);
  in.ReadI32(f.id);
  in.ReadI32(f.spareIndex);
  ReadVector4(in, f.centroid);
  ReadVector4(in, f.groupOffset);
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  // Covers the handles alone; if the three floats after them are cut off, the Ok test below
  // catches it.
  if (!in.CanRead(count, 4)) return Fails("a formation's member count is beyond the bytes left");
  f.members.resize(count);
  for (ObjectHandle& h : f.members) in.ReadU32(h);
  in.ReadF32(f.speed);
  in.ReadF32(f.width);
  in.ReadF32(f.depth);
  if (!in.Ok()) return false;
  if (!Finite(f.spare) || !Finite(f.pathCentre) || !Finite(f.centroid) || !Finite(f.groupOffset) ||
      !Finite(f.memberTurn) || !Finite(f.routeTurn) || !Finite(f.slotOrientation) || !std::isfinite(f.speed) ||
      !std::isfinite(f.width) || !std::isfinite(f.depth))
    return Fails("a formation's values are not finite");
  return true;
}

}  // namespace

void UnitGroup::Save(Z_ByteWriter& out) {
  const FormationPool* pool = GetFormationPool();
  // Without a pool a count of 0 is written and no formations follow, which Parse accepts.
  out.WriteU32(pool ? pool->UsedCount() : 0);
  if (pool)
    for (auto* n = pool->usedFormations.Head(); n; n = n->next) {
      // The id is stored twice, here as the key and again inside the record; Parse compares the
      // two to notice a record that is out of step.
      out.WriteI32(n->value->id);
      WriteFormation(out, *n->value);
    }
  out.WriteU32(UsedMoveGroupCount());
  for (auto* n = UsedMoveGroups().Head(); n; n = n->next) {
    const MoveGroup& g = *n->value;
    out.WriteU32(g.id);
    WriteVector4(out, g.centroid);
    out.WriteU32(g.tick);
    out.WriteU32(g.formations.Count());
    // Written signed but read back unsigned: a negative id would come back as a huge number and
    // fail the 1..500 test.
    for (auto* f = g.formations.Head(); f; f = f->next) out.WriteI32(f->value->id);
  }
  out.WriteU8(Enabled());
}

bool UnitGroup::Parse(Z_ByteReader& in) {
  DiscardParsed();
  Parsed& p = P();
  uint32_t version = SaveGameHeader::Word(kGroupVersionWord);
  // A zero word in the version table stands for the oldest form.
  if (version == 0) version = 1;
  if (version > kGroupVersion) return Fails("the unit-group version is newer than this program's");
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > kFormationCount) return Fails("more than 500 formations");
  // For 500 formations this asks for 73000 bytes before anything is allocated.
  if (!in.CanRead(count, kLeastFormationBytes)) return Fails("the formation count is beyond the bytes left");
  // Marks the formation ids met so far, with entry 0 unused. It refuses duplicates here and later
  // tells the move groups which formations exist.
  std::vector<uint8_t> read(kFormationCount + 1, 0);
  p.formations.resize(count);
  for (SavedFormation& f : p.formations) {
    uint32_t key = 0;
    if (!in.ReadU32(key)) return false;
    // The range test must precede the lookup, as the key is used as an index.
    if (key < 1 || key > kFormationCount) return Fails("a formation id is outside 1..500");
    if (read[key]) return Fails("a formation id is stored twice");
    read[key] = 1;
    if (!ReadFormation(in, f)) return false;
    if (f.id != int32_t(key)) return Fails("a formation record's id is not its key");
  }
  if (!in.ReadU32(count)) return false;
  if (count > kMoveGroupCount) return Fails("more than 500 move groups");
  if (!in.CanRead(count, kLeastGroupBytes)) return Fails("the move-group count is beyond the bytes left");
  std::vector<uint8_t> groupSeen(kMoveGroupCount + 1, 0);
  // A formation walks with one move group at most: two would both give it back.
  std::vector<uint8_t> claimed(kFormationCount + 1, 0);
  p.groups.resize(count);
  for (SavedGroup& g : p.groups) {
    uint32_t members = 0;
    in.ReadU32(g.id);
    ReadVector4(in, g.centroid);
    in.ReadU32(g.tick);
    if (!in.ReadU32(members)) return false;
    if (g.id < 1 || g.id > kMoveGroupCount) return Fails("a move-group id is outside 1..500");
    if (groupSeen[g.id]) return Fails("a move-group id is stored twice");
    groupSeen[g.id] = 1;
    if (!Finite(g.centroid)) return Fails("a move group's goal is not finite");
    if (!in.CanRead(members, 4)) return Fails("a move group's member count is beyond the bytes left");
    g.formations.resize(members);
    for (uint32_t& id : g.formations) {
      in.ReadU32(id);
      if (!in.Ok()) return false;
      // All formations come before the groups in the file, so the marks are complete by now and an
      // unmarked id has no formation behind it.
      if (id < 1 || id > kFormationCount || !read[id]) return Fails("a move group's member formation is not read here");
      if (claimed[id]) return Fails("a formation is a member twice");
      // The marks are shared by all groups, so a repeat is caught within one group as well as
      // between two: if group 1 lists formation 4, group 2 may not.
      claimed[id] = 1;
    }
  }
  // A version 1 record has no such byte; hasSwitch then stays false and Restore switches the
  // manager on.
  if (version >= 2) {
    if (!in.ReadU8(p.enabled)) return false;
    p.hasSwitch = true;
  }
  p.present = true;
  return true;
}

bool UnitGroup::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  if (!IsInitialised() && !Init()) return false;
  // Clears out what the level held before the stored ids are taken; the failure paths below call
  // it again so that no half-restored set stays behind.
  LevelReset();
  FormationPool& pool = *GetFormationPool();
  // Takes go to the front of the used lists: the last stored is taken first,
  // so the lists stand as they were saved.
  for (size_t i = p.formations.size(); i-- > 0;) {
    // With ids 3, 7, 5 in the file, 5 is taken first and 3 last, which leaves 3 at the front
    // again.
    const SavedFormation& s = p.formations[i];
    // The stored id goes in through the allocation, which is why it is missing from the fields
    // copied below.
    FormationPool::Node* node = pool.AllocateWithId(s.id);
    if (!node) return LevelReset(), false;
    Formation& f = *node->value;
    f.spare = s.spare;
    f.pathCentre = s.pathCentre;
    f.memberTurn = s.memberTurn;
    f.routeTurn = s.routeTurn;
    f.slotOrientation = s.slotOrientation;
    f.reserved = s.reserved;
    f.resetMark = s.resetMark;
    f.refreshMark = s.refreshMark;
    f.spareIndex = s.spareIndex;
    f.centroid = s.centroid;
    f.groupOffset = s.groupOffset;
    for (ObjectHandle h : s.members) f.members.AddTail(h);
    f.speed = s.speed;
    f.width = s.width;
    f.depth = s.depth;
    // Stays null for a formation that no stored group lists; the group loop fills in the others.
    f.moveGroup = nullptr;
  }
  // Runs after all formations are back, because the members are found by id in the pool.
  for (size_t i = p.groups.size(); i-- > 0;) {
    const SavedGroup& s = p.groups[i];
    MoveGroup* g = AllocateMoveGroupWithId(s.id);
    if (!g) return LevelReset(), false;
    g->Release();
    g->centroid = s.centroid;
    g->tick = s.tick;
    for (uint32_t id : s.formations) {
      FormationPool::Node* node = pool.FindNodeById(int32_t(id));
      if (!node) return LevelReset(), false;
      g->formations.Add(node->value);
      // The link goes both ways: the group lists the formation and the formation points to its
      // group. Both sides must be set together.
      node->value->moveGroup = g;
    }
  }
  SetEnabled(p.hasSwitch ? p.enabled : 1);
  return true;
}

// Assigning a fresh value also clears the present flag, so Restore fails until another parse
// succeeds.
void UnitGroup::DiscardParsed() { P() = Parsed{}; }
