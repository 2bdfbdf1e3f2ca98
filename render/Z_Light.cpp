/*
 * Holds one light's settings, limits many of them as they are set, and turns them into the
 * device's light record. SetType resets the light, so it must come before the other setters, some
 * of which ignore calls that do not suit the current type. Convert applies the intensity at the
 * end and leaves the stored colours and range unscaled. Saving writes a versioned byte form;
 * loading either accepts it whole or leaves a reset light.
 */
#include "render/Z_Light.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "platform/GfxTypes.h"

namespace {
constexpr float kPi = 3.14159265f;
}

void Z_Light::Reset() {
  enabled = 0;
  active = 0;
  priority = 0;
  tag = 0;
  intensity = 1.0f;
  type = kPoint;
  diffuse = {1, 1, 1, 0};
  specular = {0, 0, 0, 0};
  ambient = {0, 0, 0, 0};
  position = {0, 0, 0, 1};
  direction = {0, 1, 0, 1};
  range = 10.0f;
  attenuation0 = 0.0f;
  attenuation1 = 1.0f;
  attenuation2 = 0.0f;
  innerAngle = 0.1963f;
  outerAngle = 0.3926f;
  falloff = 1.0f;
}

// Wipes the earlier settings first, through the virtual Reset. A directional light has no place or
// cone, so it gets the greatest range and zero angles.
bool Z_Light::SetType(uint32_t newType) {
  Reset();
  type = newType;
  if (type == kDirectional) {
    position = {0, 0, 0, 1};
    range = kMaxRange;
    falloff = 0.0f;
    innerAngle = outerAngle = 0.0f;
  }
  return true;
}

void Z_Light::SetPosition(const Z_Vector& v) {
  if (type != kDirectional) position = v;
}

void Z_Light::SetDirection(const Z_Vector& v) {
  if (type == kPoint) return;
  // A zero vector has no direction to normalize, so it selects +Y, the same default as in Reset.
  if (v.IsZero()) {
    direction = {0, 1, 0, 1};
    return;
  }
  direction = v;
  direction.Normalize();
}

void Z_Light::SetRange(float r) {
  if (type == kDirectional) return;
  range = std::clamp(r, 0.0f, kMaxRange);
}

void Z_Light::SetIntensity(float v) { intensity = std::clamp(v, 0.0f, 1.0f); }
void Z_Light::SetAttenuation0(float v) { attenuation0 = v < 0.0f ? 0.0f : v; }
void Z_Light::SetAttenuation1(float v) { attenuation1 = v < 0.0f ? 0.0f : v; }
void Z_Light::SetAttenuation2(float v) { attenuation2 = v < 0.0f ? 0.0f : v; }

// The top byte is ignored and ambient.a stays as it was: 0x00804020 gives r 128/255, g 64/255 and
// b 32/255.
void Z_Light::SetAmbientColor(uint32_t argb) {
  ambient.r = float((argb >> 16) & 0xFF) / 255.0f;
  ambient.g = float((argb >> 8) & 0xFF) / 255.0f;
  ambient.b = float(argb & 0xFF) / 255.0f;
}

void Z_Light::SetInnerAngle(float radians) {
  if (type != kSpot) return;
  innerAngle = std::clamp(radians, 0.0f, kPi);
  // Keeps inner <= outer by widening the cone: an inner angle of 0.5 against the default outer
  // 0.3926 sets both to 0.5.
  if (innerAngle > outerAngle) outerAngle = innerAngle;
}

void Z_Light::SetOuterAngle(float radians) {
  if (type != kSpot) return;
  outerAngle = std::clamp(radians, 0.0f, kPi);
  // Here the inner cone gives way: an outer angle of 0.1 against the default inner 0.1963 sets
  // both to 0.1.
  if (outerAngle < innerAngle) innerAngle = outerAngle;
}

void Z_Light::SetFalloff(float v) {
  if (type == kSpot) falloff = v;
}

void Z_Light::Convert(platform::GfxLight& out) const {
  out = platform::GfxLight{};
  out.type = type;
  const Z_ColorFloat* from[3] = {&diffuse, &specular, &ambient};
  float* to[3] = {out.diffuse, out.specular, out.ambient};
  for (int i = 0; i < 3; ++i) {
    to[i][0] = from[i]->r * intensity;
    to[i][1] = from[i]->g * intensity;
    to[i][2] = from[i]->b * intensity;
    to[i][3] = 0.0f;
  }
  out.position[0] = position.x;
  out.position[1] = position.y;
  out.position[2] = position.z;
  out.direction[0] = direction.x;
  out.direction[1] = direction.y;
  out.direction[2] = direction.z;
  // At intensity 0.5 a range of 10 goes out as 5, so a dimmer light also reaches less far.
  out.range = range * intensity;
  out.falloff = falloff * intensity;
  out.theta = innerAngle;
  out.phi = outerAngle;
  if (type == kDirectional) return;  // no attenuation
  out.attenuation0 = attenuation0;
  out.attenuation1 = attenuation1;
  out.attenuation2 = attenuation2;
  // Fixed-function lighting divides by the attenuation sum, so three zeros would divide by zero; a
  // constant term of 0.01 keeps the result finite.
  if (attenuation0 == 0.0f && attenuation1 == 0.0f && attenuation2 == 0.0f) out.attenuation0 = 0.01f;
}

bool Z_Light::Save(Z_ByteWriter& out) const {
  // ReadFields checks this leading version. The active flag and the tag are not written.
  out.WriteU32(kSavedFormVersion);
  out.WriteU8(enabled);
  out.WriteU32(priority);
  out.WriteF32(intensity);
  out.WriteU32(type);
  diffuse.Save(out);
  specular.Save(out);
  ambient.Save(out);
  for (const Z_Vector* v : {&position, &direction}) {
    out.WriteF32(v->x);
    out.WriteF32(v->y);
    out.WriteF32(v->z);
    out.WriteF32(v->w);
  }
  for (float f : {range, attenuation0, attenuation1, attenuation2, innerAngle, outerAngle, falloff}) out.WriteF32(f);
  return true;
}

bool Z_Light::ReadFields(Z_ByteReader& in) {
  uint32_t v = 0;
  if (!in.ReadU32(v) || v != kSavedFormVersion) return false;
  // Fields are filled as they are read, and the chain stops at the first short read. Load resets
  // the light after a failure, so no half-read state remains.
  bool ok = in.ReadU8(enabled) && in.ReadU32(priority) && in.ReadF32(intensity) && in.ReadU32(type) &&
            diffuse.Load(in) && specular.Load(in) && ambient.Load(in);
  for (Z_Vector* p : {&position, &direction})
    ok = ok && in.ReadF32(p->x) && in.ReadF32(p->y) && in.ReadF32(p->z) && in.ReadF32(p->w);
  for (float* f : {&range, &attenuation0, &attenuation1, &attenuation2, &innerAngle, &outerAngle, &falloff})
    ok = ok && in.ReadF32(*f);
  if (!ok) return false;
  // A value that is not finite would reach the device and the culler.
  const float values[] = {intensity,   diffuse.r,    diffuse.g,    diffuse.b,    diffuse.a,    specular.r,
                          specular.g,  specular.b,   specular.a,   ambient.r,    ambient.g,    ambient.b,
                          ambient.a,   position.x,   position.y,   position.z,   position.w,   direction.x,
                          direction.y, direction.z,  direction.w,  range,        attenuation0, attenuation1,
                          attenuation2, innerAngle,  outerAngle,   falloff};
  for (float f : values)
    if (!std::isfinite(f)) return false;
  return true;
}

bool Z_Light::Load(Z_ByteReader& in) {
  Reset();
  const bool ok = ReadFields(in);
  if (!ok) Reset();
  active = 0;
  return ok;
}

bool Z_Light::Save(Z_File& file) {
  Z_ByteWriter out;
  // The qualified call bypasses a derived class's override, so the file gets the base form that
  // Load reads back as kSavedSize bytes.
  Z_Light::Save(out);
  return file.Write(out.Data(), uint32_t(out.Size()), 1);
}

bool Z_Light::Load(Z_File& file) {
  uint8_t raw[kSavedSize];
  if (!file.Read(raw, kSavedSize, 1)) {
    Reset();
    return false;
  }
  Z_ByteReader in(raw, kSavedSize);
  return Z_Light::Load(in);
}
