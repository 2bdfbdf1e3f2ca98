#include "game/LevelCameraPaths.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include "control/CameraPath.h"
#include "script/CameraPathList.h"

namespace {

bool Finite(const Z_Vector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// A key's shape parameter, stored as the bits of a float; 0 for one that is
// not a number.
float ShapeParameter(uint32_t bits) {
  const float f = std::bit_cast<float>(bits);
  return std::isfinite(f) ? f : 0.0f;
}

}  // namespace

namespace LevelCameraPaths {

bool Build(const World& world, const World::CameraPath& record, CameraPath& out) {
  out.Clear();
  const Z_String& name = world.Name(record.name);
  if (name.IsEmpty()) return false;
  out.name = name;
  out.useTimingCurve = record.pathFlagA;
  out.lookAlongPath = record.pathFlagB;
  out.curveMode = int32_t(record.pathValueA);
  // A length past what a signed count holds is a damaged record: the longest.
  out.duration = record.pathValueB <= uint32_t(INT32_MAX) ? int32_t(record.pathValueB) : INT32_MAX;
  out.positionCurve = record.curveA;
  out.rotationCurve = record.rotation;
  out.timingCurve = record.curveB;
  for (const World::CameraPathKey& key : record.keys) {
    const Z_String& pointName = world.Name(key.name);
    // A point the tools left unnamed is no part of the flight; nor is one
    // whose place or turn is not a number.
    if (pointName.IsEmpty() || !Finite(key.a) || !Finite(key.rotation) || !std::isfinite(key.rotation.w)) continue;
    CameraPathPoint point;
    point.name = pointName;
    for (int i = 0; i < 3; ++i) point.keyParameters[i] = ShapeParameter(key.values[i]);
    point.position = Z_Vector{key.a.x, key.a.y, key.a.z, 1.0f};
    point.secondary = key.b;
    point.orientation = Z_Quaternion{key.rotation.w, key.rotation.x, key.rotation.y, key.rotation.z};
    point.orientation.Normalize();
    out.controlPoints.AddTail(point);
  }
  out.Build();
  return true;
}

uint32_t Fill(const World& world, CameraPathList& list) {
  uint32_t added = 0;
  CameraPath path;
  for (const std::unique_ptr<World::CameraPath>& record : world.cameraPaths)
    if (record && Build(world, *record, path) && list.Add(path)) ++added;
  return added;
}

}  // namespace LevelCameraPaths
