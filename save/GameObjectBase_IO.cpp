// The game-object record and the object-base record of saved games: what
// units, map objects and buildings store after their scene-object record.
// The object base is the fire model: its hit points are the fire value and
// its damage-effect entries the fire points.
#include <cmath>

#include "buildings/FlammableObject.h"
#include "buildings/GameObjectBase.h"
#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

// ---- the game-object record ----

void GameObjectBase::Save(Z_ByteWriter& out) const {
  // The base class's part goes first, and Record::Read takes the fields back in exactly this
  // order, so a field added here needs its reader at the same place.
  SceneObject::Save(out);
  out.WriteF32(radius);
  out.WriteU32(sizeInCells);
  WriteVector4(out, placementPosition);
}

bool GameObjectBase::Record::Read(Z_ByteReader& in, uint32_t sceneVersion) {
  Record r;
  // Every value goes into the local record, and the caller's record is assigned only once all of
  // them have read, so a failed read leaves it as it was.
  if (!r.scene.Read(in, sceneVersion) || !ReadFiniteF32(in, r.radius) || !in.ReadU32(r.sizeInCells) ||
      !ReadFiniteVector4(in, r.placementPosition))
    return false;
  *this = r;
  return true;
}

void GameObjectBase::Apply(const Record& r) {
  SceneObject::Apply(r.scene);
  radius = r.radius;
  sizeInCells = r.sizeInCells;
  placementPosition = r.placementPosition;
}

bool GameObjectBase::Load(Z_ByteReader& in, uint32_t sceneVersion) {
  Record r;
  // The object changes only after the whole record has read; a short or non-finite record returns
  // false with the live object untouched.
  if (!r.Read(in, sceneVersion)) return false;
  Apply(r);
  return true;
}

// ---- the object-base record ----

void FlammableObject::Save(Z_ByteWriter& out) const {
  GameObjectBase::Save(out);
  out.WriteF32(fireValue_);
  // The count stands ahead of the two debris words, not next to the entries it counts, and the
  // reader keeps that order.
  out.WriteU32(firePointCount_);
  out.WriteU32(lastDebrisTime_);
  out.WriteU32(debrisInterval_);
  for (uint32_t i = 0; i < firePointCount_; ++i) {
    const FirePoint& p = firePoints_[i];
    WriteVector4(out, p.worldPosition);
    out.WriteF32(p.worldOrientation.w);
    out.WriteF32(p.worldOrientation.x);
    out.WriteF32(p.worldOrientation.y);
    out.WriteF32(p.worldOrientation.z);
    out.WriteI32(p.boneIndex);
    out.WriteI32(p.effectType);
    out.WriteF32(p.startFraction);
    out.WriteF32(p.endFraction);
  }
  out.WriteI32(fireSetter_);
}

bool FlammableObject::Record::Read(Z_ByteReader& in, uint32_t sceneVersion) {
  Record r;
  uint32_t count = 0;
  if (!r.base.Read(in, sceneVersion) || !ReadFiniteF32(in, r.fireValue) || !in.ReadU32(count) ||
      !in.ReadU32(r.lastDebrisTime) || !in.ReadU32(r.debrisInterval))
    return false;
  // The count sizes an allocation: it must fit the bytes left first.
  if (!in.CanRead(count, kSavedFirePointSize)) return false;
  r.points.resize(count);
  for (FirePoint& p : r.points) {
    Z_Quaternion& q = p.worldOrientation;
    if (!ReadFiniteVector4(in, p.worldPosition) || !ReadFiniteF32(in, q.w) || !ReadFiniteF32(in, q.x) || !ReadFiniteF32(in, q.y) ||
        !ReadFiniteF32(in, q.z) || !in.ReadI32(p.boneIndex) || !in.ReadI32(p.effectType) ||
        !ReadFiniteF32(in, p.startFraction) || !ReadFiniteF32(in, p.endFraction))
      return false;
    // Save leaves the effect handle out of the entry, so a loaded fire point starts without a
    // running effect.
    p.effect = object_handle::kNone;
  }
  if (!in.ReadI32(r.fireSetter)) return false;
  *this = std::move(r);
  return true;
}

void FlammableObject::Apply(const Record& r) {
  // The object's old fire is stopped and reset before any stored value is set. A record without
  // fire points skips the allocation below, so the count and the array then stay as ResetFireState
  // leaves them.
  StopFireEffects();
  ResetFireState();
  GameObjectBase::Apply(r.base);
  fireValue_ = r.fireValue;
  lastDebrisTime_ = r.lastDebrisTime;
  debrisInterval_ = r.debrisInterval;
  fireSetter_ = r.fireSetter;
  if (!r.points.empty()) {
    // The count is set before the allocation because it sizes the array and bounds the copy.
    firePointCount_ = static_cast<uint32_t>(r.points.size());
    firePoints_ = std::make_unique<FirePoint[]>(firePointCount_);
    for (uint32_t i = 0; i < firePointCount_; ++i) firePoints_[i] = r.points[i];
  }
}

bool FlammableObject::Load(Z_ByteReader& in, uint32_t sceneVersion) {
  Record r;
  if (!r.Read(in, sceneVersion)) return false;
  Apply(r);
  return true;
}
