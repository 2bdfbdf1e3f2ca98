// The time of day in saved games: the sun's settings and light, and a change
// of light over time that was running when the game was saved.
#include <cmath>
#include <cstring>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "render/Z_Light.h"
#include "render/Z_LightManager.h"
#include "terrain/TimeOfDay.h"

namespace {


// Reinterprets the bits of a stored word as a float, so 0x3F800000 gives 1.0. Parse keeps these
// words as integers, and both its finiteness check and Restore convert them here.
float Float(uint32_t u) {
  float f = 0;
  std::memcpy(&f, &u, 4);
  return f;
}

// Red, green, blue, then alpha: the order ReadColour expects.
void WriteColour(Z_ByteWriter& out, const Z_ColorFloat& c) {
  for (float f : {c.r, c.g, c.b, c.a}) out.WriteF32(f);
}

// Stops at the first component that is short or not finite, which can leave c half filled. Parse
// reads into a temporary record, so such a colour goes no further.
bool ReadColour(Z_ByteReader& in, Z_ColorFloat& c) {
  return ReadFiniteF32(in, c.r) && ReadFiniteF32(in, c.g) && ReadFiniteF32(in, c.b) && ReadFiniteF32(in, c.a);
}

// The words that hold floats: the time, the fifth setting, both windows and
// the day length.
constexpr uint32_t kFloatWords = 9;

}  // namespace

// Writes the version 2 layout and no version number, so the caller has to supply the version that
// Parse takes. Field order and widths must match Parse exactly, because nothing in the stream
// marks where a field begins.
void TimeOfDay::Save(Z_ByteWriter& out) {
  const State& s = S();
  out.WriteU32(s.shadowColour);
  out.WriteU8(s.shadows);
  WriteVector4(out, s.sunPosition);
  WriteVector4(out, s.sunDirection);
  out.WriteU32(s.diffuseColour);
  out.WriteF32(s.diffuseIntensity);
  out.WriteU8(s.enabled);
  out.WriteU8(s.changeRunning);
  // This order fixes the indexes that Restore uses: word 0 is the time, 1 the fifth setting, 2 to
  // 4 the sunset, 5 to 7 the sunrise and 8 the day length.
  const float floats[kFloatWords] = {s.time,       s.fifthSetting, s.sunset[0], s.sunset[1],  s.sunset[2],
                                     s.sunrise[0], s.sunrise[1],   s.sunrise[2], s.dayLength};
  for (float f : floats) out.WriteF32(f);
  // These follow the floats directly, so Parse reads both groups in one loop and Restore finds
  // them from word 9 on.
  for (uint32_t w : s.spareWords) out.WriteU32(w);
  out.WriteU32(s.duration);
  out.WriteF32(s.ambientIntensity);
  out.WriteU32(s.ambientColour);
  out.WriteU32(s.changeStart);
  out.WriteU32(s.lastStep);
  // A version 1 record ends just before this field; everything from here on is read for version 2
  // and later.
  out.WriteF32(s.startAmbientIntensity);
  out.WriteF32(s.startDiffuseIntensity);
  WriteColour(out, s.startAmbient);
  WriteColour(out, s.startDiffuse);
  out.WriteF32(s.targetAmbientIntensity);
  out.WriteF32(s.targetDiffuseIntensity);
  WriteColour(out, s.targetAmbient);
  WriteColour(out, s.targetDiffuse);
  out.WriteU32(s.remaining);
}

// Reads into a local record and copies it out only when every field was read and accepted, so a
// failed call leaves saved as it was. The running ok flag stops further reading after the first
// failure.
bool TimeOfDay::Parse(Z_ByteReader& in, uint32_t version, Saved& saved) {
  if (version < 1 || version > kSavedVersion) return false;
  Saved r;
  bool ok = in.ReadU32(r.shadowColour) && in.ReadU8(r.shadows) && ReadFiniteVector4(in, r.sunPosition) &&
            ReadFiniteVector4(in, r.sunDirection) && in.ReadU32(r.diffuseColour) && ReadFiniteF32(in, r.diffuseIntensity) &&
            in.ReadU8(r.enabled) && in.ReadU8(r.changeRunning);
  for (uint32_t& w : r.words) ok = ok && in.ReadU32(w);
  // Only the first nine words must be finite. The spare words after them are plain integers, so a
  // pattern such as 0x7F800000, infinity as a float, is refused in word 8 but accepted in word 9.
  for (uint32_t i = 0; ok && i < kFloatWords; ++i) ok = std::isfinite(Float(r.words[i]));
  ok = ok && in.ReadU32(r.duration) && ReadFiniteF32(in, r.ambientIntensity) && in.ReadU32(r.ambientColour) &&
       in.ReadU32(r.changeStart) && in.ReadU32(r.lastStep);
  if (version >= 2)
    ok = ok && ReadFiniteF32(in, r.startAmbientIntensity) && ReadFiniteF32(in, r.startDiffuseIntensity) &&
         ReadColour(in, r.startAmbient) && ReadColour(in, r.startDiffuse) &&
         ReadFiniteF32(in, r.targetAmbientIntensity) && ReadFiniteF32(in, r.targetDiffuseIntensity) &&
         ReadColour(in, r.targetAmbient) && ReadColour(in, r.targetDiffuse) && in.ReadU32(r.remaining);
  if (!ok) return false;
  saved = r;
  return true;
}

// Expects a record that Parse accepted, along with the same version number, since the version
// decides which fields were filled from the stream.
void TimeOfDay::Restore(const Saved& r, uint32_t version, uint32_t gameTime) {
  State& s = S();
  // Starting comes before the copying, so the stored settings replace whatever it puts in the same
  // fields.
  if (!s.started) Start(gameTime, s.ambientColour, s.ambientIntensity);
  s.shadowColour = r.shadowColour;
  s.shadows = r.shadows;
  s.sunPosition = r.sunPosition;
  s.sunDirection = r.sunDirection;
  s.diffuseColour = r.diffuseColour;
  s.diffuseIntensity = r.diffuseIntensity;
  s.enabled = r.enabled;
  s.changeRunning = r.changeRunning;
  s.time = Float(r.words[0]);
  s.fifthSetting = Float(r.words[1]);
  for (int i = 0; i < 3; ++i) {
    s.sunset[i] = Float(r.words[2 + i]);
    s.sunrise[i] = Float(r.words[5 + i]);
  }
  s.dayLength = Float(r.words[8]);
  for (uint32_t i = 0; i < 5; ++i) s.spareWords[i] = r.words[kFloatWords + i];
  s.duration = r.duration;
  s.ambientIntensity = r.ambientIntensity;
  s.ambientColour = r.ambientColour;
  s.changeStart = r.changeStart;
  s.lastStep = r.lastStep;
  // For a version 1 record the state keeps its present start, target and remaining values instead
  // of taking the record's unread fields.
  if (version >= 2) {
    s.startAmbientIntensity = r.startAmbientIntensity;
    s.startDiffuseIntensity = r.startDiffuseIntensity;
    s.startAmbient = r.startAmbient;
    s.startDiffuse = r.startDiffuse;
    s.targetAmbientIntensity = r.targetAmbientIntensity;
    s.targetDiffuseIntensity = r.targetDiffuseIntensity;
    s.targetAmbient = r.targetAmbient;
    s.targetDiffuse = r.targetDiffuse;
    s.remaining = r.remaining;
  }
  FillShade();
  // The sun's place from the time; its colours stay those stored (a script
  // or a running change set them, not the keys).
  UpdateSun();
  s.diffuseColour = r.diffuseColour;
  s.diffuseIntensity = r.diffuseIntensity;
  // Without a light the state is still restored and only this step is skipped. The light gets each
  // colour already multiplied by its intensity, and UpdateLight follows once all its fields are
  // set.
  if (Z_Light* l = Z_LightManager::GetLight(s.light)) {
    l->tag = kSunLightTag;
    l->ambient = Z_ColorFloat(s.ambientColour) * s.ambientIntensity;
    l->diffuse = Z_ColorFloat(s.diffuseColour) * s.diffuseIntensity;
    Z_LightManager::UpdateLight(s.light);
  }
  SwitchDayNightEffects();
}
