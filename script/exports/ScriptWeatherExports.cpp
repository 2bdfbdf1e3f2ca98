// The exports that steer the weather, set the sun light and choose and
// colour the sky. The weather is lockstep simulation (scripts run on every
// machine, so the wind's natural change time draws from the weather's
// synchronised generator); the sun light and the sky are presentation.
#include <cmath>
#include <cstdint>
#include <string>

#include "foundation/Z_Color.h"
#include "foundation/Z_Vector.h"
#include "render/Z_TextureManager.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptArgs.h"
#include "script/exports/ScriptExportMethods.h"
#include "terrain/SkyOperations.h"
#include "terrain/TimeOfDay.h"
#include "terrain/Weather.h"

namespace {

constexpr float kMaxWindSpeed = 100.0f;
// A natural change time: the weather draws it itself.
constexpr float kNaturalChangeTime = -1.0f;

// The colour and its intensity packed as the time of day takes them; false
// (reported) for a value that is not finite, whose conversion to a byte is
// undefined.
bool SunColour(ScriptArgs& args, float intensity, float r, float g, float b, uint32_t& argb) {
  if (!args.Finite(intensity, "intensity") || !args.Finite(r, g, b, "colour")) return false;
  argb = Z_Color(r, g, b).argb;
  return true;
}

// A sky texture index: -1 for none, else an index of the texture table.
bool SkyTextureArg(ScriptArgs& args, int32_t texture) {
  if (texture == -1 || (texture >= 0 && uint32_t(texture) < Z_TextureManager::IndexCacheSize())) return true;
  args.Fault("bad sky texture " + std::to_string(texture));
  return false;
}

}  // namespace

namespace script_exports {

void WeatherSetHumidity(uint32_t handle, uint32_t humidity) {
  if (ScriptArgs("WeatherSetHumidity").Caller(handle)) Weather::Instance().SetHumidity(float(humidity));
}

void WeatherGetHumidity(uint32_t handle, uint32_t* humidity) {
  ScriptArgs args("WeatherGetHumidity");
  if (!args.Caller(handle)) return;
  if (!humidity) return args.Fault("no output");
  // Clamped before the truncation: a value outside an unsigned's range (or
  // NaN, read as 0) would convert to an undefined one.
  const float h = Weather::Instance().GetHumidity();
  *humidity = h > 0.0f ? uint32_t(h < 100.0f ? h : 100.0f) : 0u;
}

void WeatherSetMinHumidity(uint32_t handle, uint32_t humidity) {
  if (ScriptArgs("WeatherSetMinHumidity").Caller(handle)) Weather::Instance().SetMinHumidity(float(humidity));
}

void WeatherSetMaxHumidity(uint32_t handle, uint32_t humidity) {
  if (ScriptArgs("WeatherSetMaxHumidity").Caller(handle)) Weather::Instance().SetMaxHumidity(float(humidity));
}

void WeatherSetDesiredHumidity(uint32_t handle, uint32_t humidity, float seconds) {
  ScriptArgs args("WeatherSetDesiredHumidity");
  // NaN seconds would ask for the weather's own random change time.
  if (!args.Caller(handle) || !args.Finite(seconds, "seconds")) return;
  // The change time is whole seconds; a negative one would make the
  // humidity run away from its target, so it arrives at once instead.
  const float whole = std::trunc(seconds);
  Weather::Instance().SetDesiredHumidity(false, float(humidity), whole > 0.0f ? whole : 0.0f);
}

void WeatherFlashLightning(uint32_t handle) {
  if (ScriptArgs("WeatherFlashLightning").Caller(handle)) Weather::Instance().FlashLightning(nullptr, false);
}

void WeatherLightningStrike(uint32_t handle, float, float) {
  // Accepted and ignored: scripts may call it, but it strikes nothing.
  ScriptArgs("WeatherLightningStrike").Caller(handle);
}

void WeatherPauseWeather(uint32_t handle) {
  if (ScriptArgs("WeatherPauseWeather").Caller(handle)) Weather::Instance().SetRunning(false);
}

void WeatherUnPauseWeather(uint32_t handle) {
  if (ScriptArgs("WeatherUnPauseWeather").Caller(handle)) Weather::Instance().SetRunning(true);
}

void WeatherSetWindSpeed(uint32_t handle, uint32_t speed) {
  if (!ScriptArgs("WeatherSetWindSpeed").Caller(handle)) return;
  Weather& w = Weather::Instance();
  const float s = float(speed) < kMaxWindSpeed ? float(speed) : kMaxWindSpeed;
  w.SetWindSpeedNow(s);
  w.SetDesiredWindSpeed(false, s, kNaturalChangeTime);
}

void WeatherSetWindDirection(uint32_t handle, float x, float y) {
  ScriptArgs args("WeatherSetWindDirection");
  if (!args.Caller(handle) || !args.Finite(x, y, 0.0f, "wind direction")) return;
  Z_Vector d{x, y, 0.0f, 0.0f};
  d.NormalizeInPlace();  // a zero vector stays zero
  Weather::Instance().SetWindDirectionNow(d);
}

void TimeOfDaySetSunLight(uint32_t handle, float intensityA, float rA, float gA, float bA, float intensityB, float rB,
                          float gB, float bB) {
  ScriptArgs args("TimeOfDaySetSunLight");
  uint32_t a = 0, b = 0;
  if (args.Caller(handle) && SunColour(args, intensityA, rA, gA, bA, a) && SunColour(args, intensityB, rB, gB, bB, b))
    TimeOfDay::SetSunLight(intensityA, a, intensityB, b);
}

void TimeOfDayChangeSunLightOverTime(uint32_t handle, float intensityA, float rA, float gA, float bA,
                                     float intensityB, float rB, float gB, float bB, uint32_t ms) {
  ScriptArgs args("TimeOfDayChangeSunLightOverTime");
  uint32_t a = 0, b = 0;
  if (args.Caller(handle) && SunColour(args, intensityA, rA, gA, bA, a) && SunColour(args, intensityB, rB, gB, bB, b))
    TimeOfDay::ChangeSunLightOverTime(intensityA, a, intensityB, b, ms, ScriptWorldServices::GameTime());
}

void EnableSky(uint32_t handle) {
  if (ScriptArgs("EnableSky").Caller(handle)) ::EnableSky();
}

void DisableSky(uint32_t handle) {
  if (ScriptArgs("DisableSky").Caller(handle)) ::DisableSky();
}

void SetSkyTexture(uint32_t handle, int32_t texture) {
  ScriptArgs args("SetSkyTexture");
  if (args.Caller(handle) && SkyTextureArg(args, texture)) ::SetSkyTexture(texture);
}

void SetSkyTextures(uint32_t handle, int32_t sides, int32_t top) {
  ScriptArgs args("SetSkyTexture");
  if (args.Caller(handle) && SkyTextureArg(args, sides) && SkyTextureArg(args, top)) ::SetSkyTexture(sides, top);
}

void SetSkyColor(uint32_t handle, float r, float g, float b) {
  ScriptArgs args("SetSkyColor");
  if (args.Caller(handle) && args.Finite(r, g, b, "colour")) ::SetSkyColor(r, g, b);
}

void SetSkyDomeCloudyTexture(uint32_t handle, int32_t texture) {
  ScriptArgs args("SetSkyDomeCloudyTexture");
  if (args.Caller(handle) && SkyTextureArg(args, texture)) ::SetSkyDomeCloudyTexture(texture);
}

void SetSkyDomeTextureWrap(uint32_t handle, float u, float v) {
  ScriptArgs args("SetSkyDomeTextureWrap");
  if (args.Caller(handle) && args.Finite(u, v, 0.0f, "texture wrap")) ::SetSkyDomeTextureWrap(u, v);
}

}  // namespace script_exports
