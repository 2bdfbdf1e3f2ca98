#pragma once
// The host-table entries for effects, projectiles, growing magic bands, the
// weather, the sun light and the sky (ScriptHostMethods.h lists them in the
// table). A position is x, y, z; an angle is in degrees about (0, 0, -1); a
// colour is r, g, b in 0..1 (alpha 1). An effect id written out is -1
// (0xFFFFFFFF) for none. The forms a script calls under one name with and
// without an angle or a waypoint have their own entries here; ScriptApi.h
// gives them back their shared names.
#define VORNS_SCRIPT_EFFECT_METHODS(M)                                                                        \
  M(void, EffectPlayPosition, (int32_t type, float x, float y, float z, uint32_t* id), (type, x, y, z, id))    \
  M(void, EffectPlayPositionAngle, (int32_t type, float x, float y, float z, float angle, uint32_t* id),      \
    (type, x, y, z, angle, id))                                                                               \
  M(void, EffectPlayWayPoint, (int32_t type, uint32_t waypoint, uint32_t* id), (type, waypoint, id))          \
  M(void, EffectPlayWayPointAngle, (int32_t type, uint32_t waypoint, float angle, uint32_t* id),              \
    (type, waypoint, angle, id))                                                                              \
  M(void, EffectKillEffect, (uint32_t id), (id))                                                              \
  M(void, EffectSplashWater, (float x, float y, float size), (x, y, size))                                    \
  M(void, ProjectileLaunchProjectile,                                                                         \
    (int32_t weapon, uint32_t from, uint32_t to, int32_t player, float damage, float areaDamage),             \
    (weapon, from, to, player, damage, areaDamage))                                                           \
  M(void, GrowingMagicRadiusCreateKillUnits, (int32_t player, uint32_t waypoint, float radius, float seconds,  \
                                              bool gib),                                                      \
    (player, waypoint, radius, seconds, gib))                                                                 \
  M(void, GrowingMagicRadiusCreateDamageUnitsAt,                                                              \
    (int32_t player, float x, float y, float z, float radius, float seconds, float amount, bool fade),        \
    (player, x, y, z, radius, seconds, amount, fade))                                                         \
  M(void, GrowingMagicRadiusCreateDamageUnitsAtWaypoint,                                                      \
    (int32_t player, uint32_t waypoint, float radius, float seconds, float amount, bool fade),                \
    (player, waypoint, radius, seconds, amount, fade))                                                        \
  M(void, GrowingMagicRadiusCreateKnockbackUnitsAt,                                                           \
    (int32_t player, float x, float y, float z, float radius, float seconds, float angle, float force,        \
     bool fade),                                                                                              \
    (player, x, y, z, radius, seconds, angle, force, fade))                                                   \
  M(void, GrowingMagicRadiusCreateKnockbackUnitsAtWaypoint,                                                   \
    (int32_t player, uint32_t waypoint, float radius, float seconds, float angle, float force, bool fade),    \
    (player, waypoint, radius, seconds, angle, force, fade))                                                  \
  M(void, WeatherSetHumidity, (uint32_t humidity), (humidity))                                                \
  M(void, WeatherGetHumidity, (uint32_t* humidity), (humidity))                                               \
  M(void, WeatherSetMinHumidity, (uint32_t humidity), (humidity))                                             \
  M(void, WeatherSetMaxHumidity, (uint32_t humidity), (humidity))                                             \
  M(void, WeatherSetDesiredHumidity, (uint32_t humidity, float seconds), (humidity, seconds))                 \
  M(void, WeatherFlashLightning, (), ())                                                                      \
  M(void, WeatherLightningStrike, (float x, float y), (x, y))                                                 \
  M(void, WeatherPauseWeather, (), ())                                                                        \
  M(void, WeatherUnPauseWeather, (), ())                                                                      \
  M(void, WeatherSetWindSpeed, (uint32_t speed), (speed))                                                     \
  M(void, WeatherSetWindDirection, (float x, float y), (x, y))                                                \
  M(void, TimeOfDaySetSunLight,                                                                               \
    (float intensityA, float rA, float gA, float bA, float intensityB, float rB, float gB, float bB),         \
    (intensityA, rA, gA, bA, intensityB, rB, gB, bB))                                                         \
  M(void, TimeOfDayChangeSunLightOverTime,                                                                    \
    (float intensityA, float rA, float gA, float bA, float intensityB, float rB, float gB, float bB,          \
     uint32_t ms),                                                                                            \
    (intensityA, rA, gA, bA, intensityB, rB, gB, bB, ms))                                                     \
  M(void, EnableSky, (), ())                                                                                  \
  M(void, DisableSky, (), ())                                                                                 \
  M(void, SetSkyTexture, (int32_t texture), (texture))                                                        \
  M(void, SetSkyTextures, (int32_t sides, int32_t top), (sides, top))                                         \
  M(void, SetSkyColor, (float r, float g, float b), (r, g, b))                                                \
  M(void, SetSkyDomeCloudyTexture, (int32_t texture), (texture))                                              \
  M(void, SetSkyDomeTextureWrap, (float u, float v), (u, v))
