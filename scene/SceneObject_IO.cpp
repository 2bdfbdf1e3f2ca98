// The scene-object record of saved games: the placement and handle every
// placed thing stores first.
#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "scene/SceneObject.h"

namespace {

uint32_t (*g_versionSource)() = nullptr;

void WriteVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}

bool ReadFinite(Z_ByteReader& in, float& f) { return in.ReadF32(f) && std::isfinite(f); }

bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return ReadFinite(in, v.x) && ReadFinite(in, v.y) && ReadFinite(in, v.z) && ReadFinite(in, v.w);
}

}  // namespace

uint32_t SceneObject::SavedSize(uint32_t version) {
  return version == 1 ? kSavedSizeVersion1 : (version == kSavedVersion ? kSavedSize : 0);
}

void SceneObject::Save(Z_ByteWriter& out) const {
  out.WriteF32(rotation.w);
  out.WriteF32(rotation.x);
  out.WriteF32(rotation.y);
  out.WriteF32(rotation.z);
  WriteVector(out, position);
  WriteVector(out, secondVector);
  out.WriteU8(placementFlag);
  WriteVector(out, cullOffset);
  out.WriteU32(handle);
  out.WriteI32(classNumber);
  WriteVector(out, cullHalfExtents);
  WriteVector(out, footprintHalfExtents);
  WriteVector(out, scale);
  WriteVector(out, scaleModifier);
}

bool SceneObject::Record::Read(Z_ByteReader& in, uint32_t version) {
  if (version < 1 || version > kSavedVersion) return false;
  Record r;
  bool ok = ReadFinite(in, r.rotation.w) && ReadFinite(in, r.rotation.x) && ReadFinite(in, r.rotation.y) &&
            ReadFinite(in, r.rotation.z) && ReadVector(in, r.position) && ReadVector(in, r.secondVector) &&
            in.ReadU8(r.placementFlag) && ReadVector(in, r.cullOffset) && in.ReadU32(r.handle) &&
            in.ReadI32(r.classNumber) && ReadVector(in, r.cullHalfExtents) &&
            ReadVector(in, r.footprintHalfExtents) && ReadVector(in, r.scale);
  // An older record has no scale modifier: the object is unmodified.
  if (version >= 2) ok = ok && ReadVector(in, r.scaleModifier);
  if (!ok) return false;
  *this = r;
  return true;
}

void SceneObject::Apply(const Record& r) {
  cullerCell = -1;
  nextInCullerCell = nullptr;
  spatialIndexEntry = kNoIndexEntry;
  placementFlag = r.placementFlag;
  rotation = r.rotation;
  position = r.position;
  secondVector = r.secondVector;
  cullOffset = r.cullOffset;
  cullHalfExtents = r.cullHalfExtents;
  footprintHalfExtents = r.footprintHalfExtents;
  scale = r.scale;
  scaleModifier = r.scaleModifier;
  handle = r.handle;
  classNumber = r.classNumber;
}

bool SceneObject::Load(Z_ByteReader& in, uint32_t version) {
  Record r;
  if (!r.Read(in, version)) return false;
  Apply(r);
  return true;
}

void SceneObject::SetLoadingVersionSource(uint32_t (*source)()) { g_versionSource = source; }

uint32_t SceneObject::LoadingVersion() { return g_versionSource ? g_versionSource() : kSavedVersion; }
