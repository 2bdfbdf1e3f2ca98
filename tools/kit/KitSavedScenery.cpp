/*
 * Turns plain descriptions of the weather, sky dome, matte boxes and map sounds into the bytes of
 * blocks 15 and 19 of a saved game. Each helper appends to the one writer it is handed, so the
 * order of the calls is the file layout and no field can be moved on its own. SceneryBlock joins
 * weather, sky and boxes, AudioBlock stands alone, and AddSceneryAndAudioBlocks stores both
 * results together with the matching audio word.
 */
#include "tools/kit/KitSavedScenery.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {

// The caller's n must not exceed the array's length, since a bare pointer carries no size to
// check.
void Floats(Z_ByteWriter& out, const float* f, int n) {
  for (int i = 0; i < n; ++i) out.WriteF32(f[i]);
}

void WriteWeather(Z_ByteWriter& out, const WeatherDesc& w) {
  out.WriteU8(w.running);
  Floats(out, w.humidity, 5);
  Floats(out, w.wind, 5);
  for (const auto& v : w.directions) Floats(out, v, 4);
  out.WriteF32(w.spread);
  out.WriteI32(w.weatherRecord);
  out.WriteI32(w.windRecord);
  out.WriteF32(w.rainThreshold);
  out.WriteF32(w.lightningThreshold);
  out.WriteU8(w.lightningAllowed);
  Floats(out, w.rain, 13);
  for (int32_t s : w.thunderSounds) out.WriteI32(s);
  out.WriteU8(w.windFlag);
  out.WriteI32(w.rainEffectType);
  out.WriteI32(w.rainSound);
  Floats(out, w.windValues, 7);
  out.WriteI32(w.windSounds[0]);
  out.WriteI32(w.windSounds[1]);
  out.WriteU32(w.lastTick);
  out.WriteI32(w.lightningTimer);
  out.WriteI32(w.windEventTimer);
  out.WriteU8(w.humidityForced);
  out.WriteI32(w.humidityTimer);
  out.WriteF32(w.humidityStep);
  out.WriteI32(w.windTimer);
  out.WriteU8(w.windForced);
  out.WriteF32(w.windStep);
  out.WriteI32(w.directionTimer);
  out.WriteF32(w.directionStep);
  out.WriteU8(w.directionForced);
  Floats(out, w.gust, 3);
  out.WriteU32(w.nextSwitch);
  out.WriteF32(w.gustSpeed);
  out.WriteU32(w.lastSwitch);
  out.WriteU32(w.lastBlastUpdate);
  out.WriteU32(w.strikeCount);
  for (uint8_t b : w.strike) out.WriteU8(b);
  Floats(out, w.strikePosition, 4);
  Floats(out, w.previousGust, 4);
  out.WriteU32(w.lastFrame);
  for (int i = 0; i < 5; ++i) out.WriteU32(0);  // the spare values
  // A negative blastCount means the real size. A given count replaces only this number: blastCount
  // 5 with two blasts writes 5, then two records.
  out.WriteU32(w.blastCount < 0 ? uint32_t(w.blasts.size()) : uint32_t(w.blastCount));
  for (const WeatherBlastDesc& b : w.blasts) {
    Floats(out, b.position, 4);
    // The squares are written as given, not computed: radius 3 goes with 9 and 25 only if the
    // caller sets them.
    for (float f : {b.radius, b.strength, b.decay, b.radiusSquared, b.outerSquared, b.growth}) out.WriteF32(f);
  }
}

void WriteSky(Z_ByteWriter& out, const SkyDomeDesc& s) {
  out.WriteU8(s.shown);
  out.WriteF32(s.polarAngle);
  out.WriteF32(s.size);
  out.WriteU32(s.bands);
  out.WriteF32(s.scrollSpeed);
  out.WriteF32(s.wrapU);
  out.WriteF32(s.wrapV);
  Floats(out, s.position, 4);
  out.WriteU32(s.lastUpdate);
  out.WriteU32(s.colour);
  out.WriteI32(s.skyTexture);
  out.WriteI32(s.cloudyTexture);
  out.WriteF32(s.offsetU);
  out.WriteF32(s.offsetV);
}

}  // namespace

std::vector<uint8_t> SceneryBlock(const SceneryBlockDesc& d) {
  Z_ByteWriter out;
  WriteWeather(out, d.weather);
  WriteSky(out, d.sky);
  out.WriteU32(d.boxCount < 0 ? uint32_t(d.boxes.size()) : uint32_t(d.boxCount));
  for (const MatteBoxDesc& b : d.boxes) {
    out.WriteU8(b.active);
    for (float f : {b.inset, b.bottom, b.top, b.length}) out.WriteF32(f);
    out.WriteI32(b.texture);
  }
  return out.Bytes();
}

std::vector<uint8_t> AudioBlock(const AudioBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(d.count < 0 ? uint32_t(d.emitters.size()) : uint32_t(d.count));
  for (const auto& [key, off] : d.emitters) {
    out.WriteU32(key);
    out.WriteU8(off);
  }
  // Without this byte the block ends after the last emitter, which is the layout of audio word 1.
  if (d.speechByte) out.WriteU8(d.speech);
  return out.Bytes();
}

void AddSceneryAndAudioBlocks(SavedGameDesc& d, const SceneryBlockDesc& scenery, const AudioBlockDesc& audio) {
  d.blocks[15] = SceneryBlock(scenery);
  d.blocks[19] = AudioBlock(audio);
  // Set from the same flag that decided the speech byte, so word and block agree.
  d.tableWords[129] = audio.speechByte ? 2 : 1;
}

}  // namespace kit
