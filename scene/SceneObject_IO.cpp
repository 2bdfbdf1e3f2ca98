// The scene-object record of saved games: the placement and handle every
// placed thing stores first.
#include <cmath>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "scene/SceneObject.h"

namespace {

// Null means that no saved game has installed a source, and LoadingVersion then answers with the
// current version.
uint32_t (*g_versionSource)() = nullptr;

}  // namespace

// An unknown version yields 0. The 137 bytes are the rotation (16), seven vectors (112), the flag
// (1), the handle (4) and the class number (4); version 1 lacks one vector of 16.
uint32_t SceneObject::SavedSize(uint32_t version) {
  return version == 1 ? kSavedSizeVersion1 : (version == kSavedVersion ? kSavedSize : 0);
}

// The order of these writes is the file format, and Record::Read has to follow it field by field.
// The scale modifier comes last, so a version 1 record is the same sequence cut short.
void SceneObject::Save(Z_ByteWriter& out) const {
  out.WriteF32(rotation.w);
  out.WriteF32(rotation.x);
  out.WriteF32(rotation.y);
  out.WriteF32(rotation.z);
  WriteVector4(out, position);
  WriteVector4(out, secondVector);
  out.WriteU8(placementFlag);
  WriteVector4(out, cullOffset);
  out.WriteU32(handle);
  out.WriteI32(classNumber);
  WriteVector4(out, cullHalfExtents);
  WriteVector4(out, footprintHalfExtents);
  WriteVector4(out, scale);
  WriteVector4(out, scaleModifier);
}

bool SceneObject::Record::Read(Z_ByteReader& in, uint32_t version) {
  if (version < 1 || version > kSavedVersion) return false;
  // Fields are read into a local copy that replaces the record only once all have succeeded, so a
  // failed read leaves the caller's record as it was.
  Record r;
  // The && chain reads in exactly the saved order and stops at the first failure.
  bool ok = ReadFiniteF32(in, r.rotation.w) && ReadFiniteF32(in, r.rotation.x) && ReadFiniteF32(in, r.rotation.y) &&
            ReadFiniteF32(in, r.rotation.z) && ReadFiniteVector4(in, r.position) && ReadFiniteVector4(in, r.secondVector) &&
            in.ReadU8(r.placementFlag) && ReadFiniteVector4(in, r.cullOffset) && in.ReadU32(r.handle) &&
            in.ReadI32(r.classNumber) && ReadFiniteVector4(in, r.cullHalfExtents) &&
            ReadFiniteVector4(in, r.footprintHalfExtents) && ReadFiniteVector4(in, r.scale);
  // An older record has no scale modifier: the object is unmodified.
  if (version >= 2) ok = ok && ReadFiniteVector4(in, r.scaleModifier);
  if (!ok) return false;
  *this = r;
  return true;
}

// Sets the links to none without unlinking anything, since stored records carry no cell or index
// entry.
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
  // On failure the object is untouched, but the reader may already have moved past part of the
  // record.
  if (!r.Read(in, version)) return false;
  Apply(r);
  return true;
}

// Passing null returns LoadingVersion to the current version.
void SceneObject::SetLoadingVersionSource(uint32_t (*source)()) { g_versionSource = source; }

uint32_t SceneObject::LoadingVersion() { return g_versionSource ? g_versionSource() : kSavedVersion; }
