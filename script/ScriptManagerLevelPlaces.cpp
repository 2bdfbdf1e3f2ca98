// The script manager's share of the level: the names of placed objects and
// the named places the scripts reach by name.
#include <vector>

#include "control/CameraPath.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "foundation/Z_Vector.h"
#include "hud/InGameInterface.h"
#include "hud/Minimap.h"
#include "script/CameraPathList.h"
#include "script/LevelScriptData.h"
#include "script/ScriptManager.h"
#include "script/ScriptWorldServices.h"

namespace {

struct ObjectName {
  uint32_t id = 0;
  Z_String name;
};

struct MapWaypoint {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  uint32_t value = 0;
  Z_String name;
};

// Lists keep the order in which they were filled, and that order matters: lookups by name take the
// first match, and a boundary's position in its list is the id that scripts hold. Camera paths are
// kept apart, in CameraPathList.
struct LevelPlaces {
  std::vector<ObjectName> objectIds;
  std::vector<MapWaypoint> mapWaypoints;
  std::vector<LevelCameraWaypoint> cameraWaypoints;
  std::vector<LevelCameraBoundary> boundaries;
  int32_t activeBoundary = 0;
};

// Built on first use, so it does not depend on the order in which static objects of different
// source files are constructed.
LevelPlaces& Places() {
  static LevelPlaces places;
  return places;
}

}  // namespace

void ScriptManager::ClearLevelData() {
  LevelPlaces& p = Places();
  p.objectIds.clear();
  p.mapWaypoints.clear();
  p.cameraWaypoints.clear();
  p.boundaries.clear();
  // 0 is also the value with an empty list, so an active index of 0 does not prove that a boundary
  // exists; CameraBoundaryCount tells.
  p.activeBoundary = 0;
  // The Fill functions append, so without these clears the next level's places would be added
  // behind the old ones and the old ones would win the lookups.
  CameraPathList::Instance().Clear();
  LevelScriptData::Instance().Clear();
}

void ScriptManager::RegisterObjectID(const Z_String& name, uint32_t id) { Places().objectIds.push_back({id, name}); }

bool ScriptManager::GetObjectID(const Z_String& name, uint32_t& id) {
  for (const ObjectName& o : Places().objectIds)
    if (o.name.Equals(name)) {
      id = o.id;
      return true;
    }
  return false;
}

uint32_t ScriptManager::ObjectIDCount() { return uint32_t(Places().objectIds.size()); }

// Entries are written in registration order, so that after a load the first of several equal names
// is still the one found.
void ScriptManager::SaveObjectIDs(Z_ByteWriter& out) {
  const std::vector<ObjectName>& ids = Places().objectIds;
  out.WriteU32(uint32_t(ids.size()));
  for (const ObjectName& o : ids) {
    out.WriteU32(o.id);
    o.name.Save(out);
  }
}

bool ScriptManager::LoadObjectIDs(Z_ByteReader& in) {
  uint32_t count = 0;
  // The count comes from the file, so it is checked before it sizes the vector: the bytes left
  // must hold at least an id of 4 bytes and an empty name's header for that many entries.
  if (!in.ReadU32(count) || !in.CanRead(count, 4 + Z_String::kStoredHeaderSize)) return false;
  // Read into a local list, so a failure halfway leaves the present table as it was, though the
  // reader has moved on.
  std::vector<ObjectName> ids(count);
  for (ObjectName& o : ids)
    if (!in.ReadU32(o.id) || !o.name.Load(in)) return false;
  Places().objectIds = std::move(ids);
  return true;
}

void ScriptManager::FillMapWaypoints() {
  const LevelScriptData& data = LevelScriptData::Instance();
  // The walk ends at the first null entry. Waypoints without a name are left out, so
  // MapWaypointCount can be lower than the level's own number.
  for (uint32_t i = 0; const LevelScriptData::Entry* e = data.MapWaypointAt(i); ++i)
    if (!e->name.IsEmpty()) Places().mapWaypoints.push_back({e->x, e->y, e->z, e->values[0], e->name});
}

void ScriptManager::FillCameraWaypoints(const std::vector<LevelCameraWaypoint>& records) {
  for (const LevelCameraWaypoint& w : records)
    if (!w.name.IsEmpty()) Places().cameraWaypoints.push_back(w);
}

void ScriptManager::FillCameraPaths(const std::vector<CameraPath>& paths) {
  for (const CameraPath& path : paths) CameraPathList::Instance().Add(path);
}

// Ids count the named records alone: with the names "A", "" and "B", the boundary "B" gets index
// 1, not 2.
void ScriptManager::FillCameraBoundaries(const std::vector<LevelCameraBoundary>& records) {
  LevelPlaces& p = Places();
  for (const LevelCameraBoundary& b : records)
    if (!b.name.IsEmpty()) p.boundaries.push_back(b);
  const int32_t first = DefaultCameraBoundary();
  // Without a default the -1 turns into 0, the first boundary if there is one.
  p.activeBoundary = first < 0 ? 0 : first;
}

int32_t ScriptManager::DefaultCameraBoundary() {
  const Z_String defaultName(u"DEFAULT_CAMERA_BOUNDARY");
  const std::vector<LevelCameraBoundary>& list = Places().boundaries;
  // Runs backwards so that the last match wins; testing before the decrement keeps the unsigned
  // index from passing below 0. A list of 3 is tried at 2, 1, 0.
  for (size_t i = list.size(); i-- > 0;)
    if (list[i].name.Compare(defaultName, false) == 0) return int32_t(i);
  return -1;
}

bool ScriptManager::FindMapWaypoint(const Z_String& name, Z_Vector& position) {
  for (const MapWaypoint& w : Places().mapWaypoints)
    if (w.name.Equals(name)) {
      position.x = w.x;
      position.y = w.y;
      position.z = w.z;
      return true;
    }
  return false;
}

bool ScriptManager::FindCameraWaypoint(const Z_String& name, Z_Vector& position, Z_Vector& target) {
  for (const LevelCameraWaypoint& w : Places().cameraWaypoints)
    if (w.name.Equals(name)) {
      position = w.position;
      target = w.target;
      return true;
    }
  const CameraPathList& paths = CameraPathList::Instance();
  // Reached when no waypoint matched, so a camera waypoint hides a path point of the same name.
  // The point's secondary vector serves as the target.
  for (uint32_t i = 0; i < paths.Count(); ++i)
    for (auto* n = paths.At(i)->controlPoints.Head(); n; n = n->next)
      if (n->value.name.Equals(name)) {
        position = n->value.position;
        target = n->value.secondary;
        return true;
      }
  return false;
}

const CameraPath* ScriptManager::FindCameraPath(const Z_String& name) { return CameraPathList::Instance().Find(name); }

// Takes the first match, unlike DefaultCameraBoundary: if boundaries 1 and 3 both bear the default
// name, this answers 1 and the other 3.
int32_t ScriptManager::GetCameraBoundaryID(const Z_String& name) {
  const std::vector<LevelCameraBoundary>& list = Places().boundaries;
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name.Equals(name)) return int32_t(i);
  return -1;
}

bool ScriptManager::SetActiveCameraBoundary(int32_t index) {
  LevelPlaces& p = Places();
  if (index < 0 || size_t(index) >= p.boundaries.size()) return false;
  const LevelCameraBoundary& b = p.boundaries[size_t(index)];
  const ScriptWorldServices& s = ScriptWorldServices::Installed();
  // A record with a short mask hands over what it has, the rest clear.
  std::vector<uint16_t> mask(LevelCameraBoundary::kMaskWords, 0);
  for (size_t i = 0; i < b.mask.size() && i < mask.size(); ++i) mask[i] = b.mask[i];
  // Without this service the world is not told, yet the HUD, the minimap and the active index
  // still change. An index that is already active is handed over again too.
  if (s.setCameraBoundary) s.setCameraBoundary(mask.data(), LevelCameraBoundary::kMaskWords, b.edges);
  // The HUD's minimap takes the new boundary.
  InGameInterface::ApplyCameraBoundary();
  Minimap::Global().Refresh(true);
  // Set last: until here ActiveCameraBoundary still answers the previous index.
  p.activeBoundary = index;
  return true;
}

int32_t ScriptManager::ActiveCameraBoundary() { return Places().activeBoundary; }
uint32_t ScriptManager::CameraBoundaryCount() { return uint32_t(Places().boundaries.size()); }
uint32_t ScriptManager::MapWaypointCount() { return uint32_t(Places().mapWaypoints.size()); }
uint32_t ScriptManager::CameraWaypointCount() { return uint32_t(Places().cameraWaypoints.size()); }
