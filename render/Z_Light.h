#pragma once
// One fixed-function light (point, spot or directional). The game's dynamic
// lights derive from it and keep fields of their own.
#include <cstdint>

#include "foundation/Z_ColorFloat.h"
#include "foundation/Z_Vector.h"

class Z_ByteReader;
class Z_ByteWriter;
class Z_File;
namespace platform {
struct GfxLight;
}

class Z_Light {
 public:
  enum Type : uint32_t { kPoint = 1, kSpot = 2, kDirectional = 3 };
  static constexpr float kMaxRange = 1.8446743e19f;
  // The saved form's size in bytes.
  static constexpr uint32_t kSavedSize = 137;
  static constexpr uint32_t kSavedFormVersion = 1;

  Z_Light() { Z_Light::Reset(); }
  virtual ~Z_Light() = default;

  virtual bool SetType(uint32_t newType);
  virtual void Reset();
  // The saved form (kSavedSize bytes), on a file or a byte stream. Loading
  // resets the light first and again when the form does not read (a short
  // read, another form version, a value that is not finite).
  virtual bool Save(Z_File& file);
  virtual bool Load(Z_File& file);
  virtual bool Save(Z_ByteWriter& out) const;
  virtual bool Load(Z_ByteReader& in);
  virtual void SetPosition(const Z_Vector& v);
  virtual void SetDirection(const Z_Vector& v);
  virtual void SetRange(float r);
  virtual bool operator!=(const Z_Light& o) const { return priority != o.priority; }
  virtual bool operator==(const Z_Light& o) const { return priority == o.priority; }
  virtual bool operator<(const Z_Light& o) const { return priority < o.priority; }
  virtual bool operator>(const Z_Light& o) const { return priority > o.priority; }

  void SetIntensity(float v);
  void SetAttenuation0(float v);
  void SetAttenuation1(float v);
  void SetAttenuation2(float v);
  void SetAmbientColor(uint32_t argb);
  void SetInnerAngle(float radians);
  void SetOuterAngle(float radians);
  void SetFalloff(float v);
  // The device's light record.
  void Convert(platform::GfxLight& out) const;

  uint8_t enabled;
  uint8_t active;
  uint32_t priority;
  float intensity;
  uint32_t type;
  Z_ColorFloat diffuse, specular, ambient;
  Z_Vector position, direction;
  float range, attenuation0, attenuation1, attenuation2, innerAngle, outerAngle, falloff;
  // A value the light's owner may keep with it; the device ignores it.
  uint32_t tag;

 private:
  bool ReadFields(Z_ByteReader& in);
};
