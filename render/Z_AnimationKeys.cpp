/*
 * Reads key records in stored order through chains that stop at the first failed read. Version1
 * guards the start of each record, and the bytes, colours and nested blocks after it are read
 * straight into the members. The mesh, sub-model and effect keys end with a colour block that
 * checks its own version word, so one key can be refused at several depths. After a failure the
 * fields already read keep their new values.
 */
#include "render/Z_AnimationKeys.h"

#include "foundation/Z_ByteReader.h"

namespace {
bool Version1(Z_ByteReader& r) {
  uint32_t v = 0;
  return r.ReadU32(v) && v == 1;
}
bool ReadBytes(Z_ByteReader& r, uint8_t* out, int n) {
  for (int i = 0; i < n; ++i)
    if (!r.ReadU8(out[i])) return false;
  return true;
}
}  // namespace

bool ReadVersionedByte(Z_ByteReader& r, uint8_t& out) {
  uint32_t v = 0;
  return r.ReadU32(v) && v <= 1 && r.ReadU8(out);
}

bool ReadVersion1Byte(Z_ByteReader& r, uint8_t& out) { return Version1(r) && r.ReadU8(out); }

// Takes 39 bytes: 4 for the version, 11 blend bytes, 5 x 4 for the colours and 4 for the scalar.
bool Z_ColorKeyBlock::Read(Z_ByteReader& r) {
  if (!Version1(r) || !ReadBytes(r, blend, 11)) return false;
  for (auto& c : colors)
    if (!r.ReadU32(c)) return false;
  return r.ReadF32(scalar);
}

bool Z_EffectColorKeyBlock::Read(Z_ByteReader& r) {
  if (!Version1(r) || !ReadBytes(r, blend, 5)) return false;
  for (auto& c : colors)
    if (!r.ReadU32(c)) return false;
  return r.ReadF32(opacity);
}

bool Z_MeshKey::Read(Z_ByteReader& r) {
  return Version1(r) && r.ReadU8(setsVisibility) && r.ReadU8(animatesColor) && ReadVersionedByte(r, visible) &&
         colors.Read(r);
}

bool Z_SubModelKey::Read(Z_ByteReader& r) {
  return Version1(r) && r.ReadU8(setsVisibility) && r.ReadU8(syncsAnimation) && r.ReadU8(animatesColor) &&
         ReadVersionedByte(r, visible) && ReadVersion1Byte(r, continuesRun) && colors.Read(r);
}

bool Z_EffectKey::Read(Z_ByteReader& r) {
  return Version1(r) && r.ReadU8(setsEnabled) && r.ReadU8(syncsAnimation) && r.ReadU8(animatesColor) &&
         ReadVersionedByte(r, enabled) && ReadVersion1Byte(r, continuesRun) && colors.Read(r);
}

bool Z_Track1Key::Read(Z_ByteReader& r) { return Version1(r) && r.ReadU8(flag) && ReadVersionedByte(r, value); }

bool Z_MaterialVariantKey::Read(Z_ByteReader& r) {
  uint32_t inner = 0;
  if (!Version1(r) || !r.ReadU32(inner) || inner > 1) return false;
  return r.ReadI32(variant) && r.ReadU8(recursive);
}

// Two version words come before the count, and both must be 1.
bool Z_TextureVariantKey::ReadVersioned(Z_ByteReader& r) {
  uint32_t n = 0;
  if (!Version1(r) || !Version1(r) || !r.ReadU32(n)) return false;
  // An entry takes 1 + 4 + 1 = 6 bytes across the three arrays, so an impossible count is refused
  // before any loop runs.
  if (!r.CanRead(n, 6)) {
    r.Fail();
    return false;
  }
  // Each array keeps its first 16 entries and skips the rest.
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    if (!r.ReadU8(b)) return false;
    if (i < 16) enabled[i] = b;
  }
  // The arrays lie one after another, so entries past 16 must still be read. With n = 20 this
  // array starts after 20 bytes, not 16.
  for (uint32_t i = 0; i < n; ++i) {
    int32_t v = 0;
    if (!r.ReadI32(v)) return false;
    if (i < 16) variant[i] = v;
  }
  for (uint32_t i = 0; i < n; ++i) {
    uint8_t b = 0;
    if (!r.ReadU8(b)) return false;
    if (i < 16) recursive[i] = b;
  }
  return true;
}
