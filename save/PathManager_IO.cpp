// Saving and restoring the paths with their waypoints (the first record of
// block 4 of a saved game), and what the stored waypoints leave out (a
// section of the continuity record).
#include <cmath>
#include <vector>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "pathing/Path.h"
#include "pathing/PathManager.h"
#include "pathing/PathWaypoint.h"
#include "pathing/WaypointPool.h"
#include "save/SaveGameBlocks.h"

namespace {

// Six vectors, six words, two flags.
constexpr uint64_t kWaypointBytes = 6 * 16 + 6 * 4 + 2;
// A path with its key and no waypoint: the count, the current waypoint, the
// flags and words.
constexpr uint64_t kLeastPathBytes = 4 + 4 + kWaypointBytes + 1 + 4 + 4 + 1;
// The corner turn and the two corner points of a waypoint.
constexpr uint64_t kCornerBytes = 4 + 2 * 16;

// A stored path held by value, so parsing takes nothing from the path or waypoint pools.
struct SavedPath {
  uint32_t id = 0;
  std::vector<PathWaypoint> waypoints;
  PathWaypoint current;
  uint8_t hasCurrent = 0, hasAvoidance = 0;
  float length = 0.0f;
};
// The flag is set only after a complete parse; a failed one may leave some paths in the list.
// Present with an empty list is a valid save without paths.
struct Parsed {
  bool present = false;
  std::vector<SavedPath> paths;
};
Parsed& P() {
  static Parsed parsed;
  return parsed;
}

struct Corner {
  float turnAngle = 0.0f;
  Z_Vector left, right;
};
// One list for each path, in used-list order: the corners of its waypoints, then one more for its
// current waypoint.
std::vector<std::vector<Corner>>& Corners() {
  static std::vector<std::vector<Corner>> corners;
  return corners;
}

bool Fails(const char* check) {
  SaveGameBlocks::Fail(check);
  return false;
}

bool Finite(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

void WriteQuaternion(Z_ByteWriter& out, const Z_Quaternion& q) {
  out.WriteF32(q.w);
  out.WriteF32(q.x);
  out.WriteF32(q.y);
  out.WriteF32(q.z);
}

void WriteWaypoint(Z_ByteWriter& out, const PathWaypoint& w) {
  for (const Z_Vector* v : {&w.position, &w.direction, &w.passDirection, &w.avoidancePoint, &w.formationCentre})
    WriteVector4(out, *v);
  WriteQuaternion(out, w.formationOrientation);
  // The order of these words is the file layout, and ReadWaypoint repeats it. A whole waypoint
  // takes 96 + 24 + 2 = 122 bytes.
  for (int32_t word : {w.reserved, w.kind, w.surfaceId, w.obstacleKind, w.obstacleHandle}) out.WriteI32(word);
  out.WriteU32(w.obstacleSerial);
  out.WriteU8(w.needsFormationOffset);
  out.WriteU8(w.cornerDone);
}

bool ReadWaypoint(Z_ByteReader& in, PathWaypoint& w) {
  // The turn angle and corner points are not in this record, so they keep their reset values until
  // RestoreRest fills them in.
  w.Reset();
  for (Z_Vector* v : {&w.position, &w.direction, &w.passDirection, &w.avoidancePoint, &w.formationCentre})
    ReadVector4(in, *v);
  Z_Quaternion& q = w.formationOrientation;
  in.ReadF32(q.w);
  in.ReadF32(q.x);
  in.ReadF32(q.y);
  in.ReadF32(q.z);
  for (int32_t* word : {&w.reserved, &w.kind, &w.surfaceId, &w.obstacleKind, &w.obstacleHandle}) in.ReadI32(*word);
  in.ReadU32(w.obstacleSerial);
  in.ReadU8(w.needsFormationOffset);
  in.ReadU8(w.cornerDone);
  // The reads above go unchecked one by one; this single test covers them all before any value is
  // judged.
  if (!in.Ok()) return false;
  // The path finder and the followers would carry a NaN into every step.
  for (const Z_Vector* v : {&w.position, &w.direction, &w.passDirection, &w.avoidancePoint, &w.formationCentre})
    if (!Finite(*v)) return Fails("a waypoint's vector is not finite");
  if (!std::isfinite(q.w) || !std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z))
    return Fails("a waypoint's orientation is not finite");
  return true;
}

void WriteCorner(Z_ByteWriter& out, const PathWaypoint& w) {
  out.WriteF32(w.turnAngle);
  WriteVector4(out, w.cornerLeft);
  WriteVector4(out, w.cornerRight);
}

}  // namespace

void PathManager::Save(Z_ByteWriter& out) {
  out.WriteU32(UsedPathCount());
  // The paths go out from the front of the used list. Restore rebuilds that order, and SaveRest
  // relies on it because its section carries no ids.
  for (const Path* p = FirstUsedPath(); p; p = NextUsedPath(p)) {
    // The id is written twice, here as the key and again after the current waypoint; Parse rejects
    // a record where the two differ.
    out.WriteU32(p->id);
    out.WriteU32(p->WaypointCount());
    for (auto* n = p->waypoints.Head(); n; n = n->next) WriteWaypoint(out, *n->value);
    WriteWaypoint(out, p->current);
    out.WriteU8(p->hasCurrent);
    out.WriteU32(p->id);
    out.WriteF32(p->length);
    out.WriteU8(p->hasAvoidance);
  }
}

bool PathManager::Parse(Z_ByteReader& in) {
  // Earlier results go first, so the present flag stays false if any check below fails.
  DiscardParsed();
  Parsed& p = P();
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  if (count > kPathCount) return Fails("more than 1000 paths");
  if (!in.CanRead(count, kLeastPathBytes)) return Fails("the path count is beyond the bytes left");
  std::vector<uint8_t> seen(kPathCount, 0);
  uint64_t waypointsRead = 0;
  p.paths.resize(count);
  for (SavedPath& s : p.paths) {
    uint32_t key = 0, waypoints = 0;
    if (!in.ReadU32(key) || !in.ReadU32(waypoints)) return false;
    if (key >= kPathCount) return Fails("a path id is outside 0..999");
    if (seen[key]) return Fails("a path id is stored twice");
    seen[key] = 1;
    // Checked before the resize: 10 waypoints, for example, need 1220 bytes left.
    if (!in.CanRead(waypoints, kWaypointBytes)) return Fails("a path's waypoint count is beyond the bytes left");
    // No battle's pool holds more: such a file could never be restored.
    waypointsRead += waypoints;
    // The sum runs over all paths, since they share one pool. Each path's current waypoint is not
    // counted because it lives in the path itself.
    if (waypointsRead > WaypointPool::kCapacity) return Fails("more waypoints than the waypoint pool holds");
    s.waypoints.resize(waypoints);
    for (PathWaypoint& w : s.waypoints)
      if (!ReadWaypoint(in, w)) return false;
    if (!ReadWaypoint(in, s.current)) return false;
    in.ReadU8(s.hasCurrent);
    in.ReadU32(s.id);
    in.ReadF32(s.length);
    in.ReadU8(s.hasAvoidance);
    if (!in.Ok()) return false;
    if (s.id != key) return Fails("a path record's id is not its key");
    if (!std::isfinite(s.length)) return Fails("a path's length is not finite");
  }
  p.present = true;
  return true;
}

// Needs a complete Parse. It reads the parsed paths without discarding them; DiscardParsed
// releases them.
bool PathManager::Restore() {
  Parsed& p = P();
  if (!p.present) return false;
  if (!IsInitialised() && !Init()) return false;
  // The stored paths replace those in use. The failure exits below reset again, so no
  // half-restored set of paths remains.
  LevelReset();
  // Each take goes to the front of the used list: the last stored path is
  // taken first, so the list stands as it was saved.
  for (size_t i = p.paths.size(); i-- > 0;) {
    const SavedPath& s = p.paths[i];
    Path* path = AllocatePathWithId(s.id);
    if (!path) return LevelReset(), false;
    for (const PathWaypoint& stored : s.waypoints) {
      PathWaypoint* w = AllocateWaypoint();
      if (!w) return LevelReset(), Fails("the waypoint pool runs dry");
      w->CopyFrom(stored);
      if (!path->PushBack(w)) {
        // This waypoint did not get onto the path's list, so it is handed back on its own before
        // the reset.
        FreeWaypoint(w);
        return LevelReset(), Fails("the waypoint pool runs dry");
      }
    }
    // The current waypoint is copied into the path's own member and takes nothing from the pool.
    path->current.CopyFrom(s.current);
    path->hasCurrent = s.hasCurrent;
    path->hasAvoidance = s.hasAvoidance;
    path->length = s.length;
  }
  return true;
}

void PathManager::DiscardParsed() { P() = Parsed{}; }

void PathManager::SaveRest(Z_ByteWriter& out) {
  // The walk must match the one in Save: corners are tied to their waypoints by position alone.
  out.WriteU32(UsedPathCount());
  for (const Path* p = FirstUsedPath(); p; p = NextUsedPath(p)) {
    out.WriteU32(p->WaypointCount());
    for (auto* n = p->waypoints.Head(); n; n = n->next) WriteCorner(out, *n->value);
    WriteCorner(out, p->current);
  }
}

bool PathManager::ParseRest(Z_ByteReader& in) {
  std::vector<std::vector<Corner>>& corners = Corners();
  corners.clear();
  uint32_t count = 0;
  if (!in.ReadU32(count) || count > kPathCount) return false;
  corners.resize(count);
  for (std::vector<Corner>& path : corners) {
    uint32_t waypoints = 0;
    // One corner more than the waypoints, for the current one: 3 waypoints need 4 * 36 = 144
    // bytes. The sum is made in 64 bits, so a count of 0xFFFFFFFF cannot wrap to 0.
    if (!in.ReadU32(waypoints) || !in.CanRead(uint64_t(waypoints) + 1, kCornerBytes)) return false;
    path.resize(uint64_t(waypoints) + 1);
    for (Corner& c : path) {
      in.ReadF32(c.turnAngle);
      ReadVector4(in, c.left);
      ReadVector4(in, c.right);
      if (!in.Ok() || !std::isfinite(c.turnAngle) || !Finite(c.left) || !Finite(c.right)) return false;
    }
  }
  return true;
}

// Runs after Restore, while the used list still stands as rebuilt. The path count and every path's
// corner count are compared before the first write, so a mismatch returns false with no waypoint
// altered.
bool PathManager::RestoreRest() {
  std::vector<std::vector<Corner>>& corners = Corners();
  // The section belongs to the paths the block restored, waypoint for waypoint.
  if (corners.size() != UsedPathCount()) return false;
  size_t i = 0;
  for (const Path* p = FirstUsedPath(); p; p = NextUsedPath(p), ++i)
    if (corners[i].size() != size_t(p->WaypointCount()) + 1) return false;
  i = 0;
  for (Path* p = FirstUsedPath(); p; p = NextUsedPath(p), ++i) {
    size_t k = 0;
    for (auto* n = p->waypoints.Head(); n; n = n->next, ++k) {
      n->value->turnAngle = corners[i][k].turnAngle;
      n->value->cornerLeft = corners[i][k].left;
      n->value->cornerRight = corners[i][k].right;
    }
    // After the loop k equals the waypoint count, which is the index of the extra corner stored
    // last for the current waypoint.
    p->current.turnAngle = corners[i][k].turnAngle;
    p->current.cornerLeft = corners[i][k].left;
    p->current.cornerRight = corners[i][k].right;
  }
  // The corners are used up here; another call needs a new ParseRest unless no path is in use.
  corners.clear();
  return true;
}
