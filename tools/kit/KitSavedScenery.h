#pragma once
#include <cstdint>
#include <utility>
#include <vector>

namespace kit {

struct SavedGameDesc;

// One weather blast: position, radius, strength, decay per second, radius
// squared, (radius + 2) squared, growth per second.
struct WeatherBlastDesc {
  float position[4] = {};
  float radius = 0, strength = 1, decay = 1, radiusSquared = 0, outerSquared = 4, growth = 1;
};

// The weather's record in file order, with a level start's values.
struct WeatherDesc {
  uint8_t running = 1;
  float humidity[5] = {0, 100, 50, 50, 50};  // minimum, maximum, start, target, current
  float wind[5] = {0, 100, 50, 50, 50};
  float directions[3][4] = {{1, 0, 0, 0}, {1, 0, 0, 0}, {1, 0, 0, 0}};  // main, current, target
  float spread = 0;
  int32_t weatherRecord = -1, windRecord = -1;
  float rainThreshold = 100, lightningThreshold = 100;
  uint8_t lightningAllowed = 1;
  // Rain density low, high, current, its interval; rain emitter value low,
  // high, current; rain volume low, high, current; lightning rate low, high, current.
  float rain[13] = {1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  int32_t thunderSounds[3] = {-1, -1, -1};
  uint8_t windFlag = 0;
  int32_t rainEffectType = -1, rainSound = -1;
  // Wind-sound volume low, high; wind-event rate low, high, current; two values.
  float windValues[7] = {};
  int32_t windSounds[2] = {-1, -1};
  uint32_t lastTick = 0;
  int32_t lightningTimer = 0, windEventTimer = 0;
  uint8_t humidityForced = 0;
  int32_t humidityTimer = 0;
  float humidityStep = 0.008f;
  int32_t windTimer = 0;
  uint8_t windForced = 0;
  float windStep = 0.008f;
  int32_t directionTimer = 0;
  float directionStep = 0.008f;
  uint8_t directionForced = 0;
  float gust[3] = {20, 0.15707964f, 50};  // wavelength, frequency, amplitude
  uint32_t nextSwitch = 1000;
  float gustSpeed = 10;
  uint32_t lastSwitch = 0, lastBlastUpdate = 0, strikeCount = 0;
  // Flash requested, strike forced, flash running, thunder pending, strike has a position.
  uint8_t strike[5] = {};
  float strikePosition[4] = {};
  float previousGust[4] = {20, 0.15707964f, 50, 0};  // wavelength, frequency, amplitude, speed
  uint32_t lastFrame = 0;
  std::vector<WeatherBlastDesc> blasts;
  int64_t blastCount = -1;  // damaged form: written in place of the blasts' number
};

// The sky dome's record.
struct SkyDomeDesc {
  uint8_t shown = 1;
  float polarAngle = 90, size = 20;
  uint32_t bands = 10;
  float scrollSpeed = 0, wrapU = 16, wrapV = 16;
  float position[4] = {};
  uint32_t lastUpdate = 0, colour = 0xFFFFFFFFu;
  int32_t skyTexture = 881, cloudyTexture = 1579;
  float offsetU = 0, offsetV = 0;
};

// One matte box on file: the active byte, the inset, the bottom and top
// heights, the texture length and the texture id.
struct MatteBoxDesc {
  uint8_t active = 1;
  float inset = 10, bottom = 0, top = 10, length = 20;
  int32_t texture = 0;
};

struct SceneryBlockDesc {
  WeatherDesc weather;
  SkyDomeDesc sky;
  std::vector<MatteBoxDesc> boxes;
  int64_t boxCount = -1;  // damaged form: written in place of the boxes' number
};
std::vector<uint8_t> SceneryBlock(const SceneryBlockDesc& d);

// Block 19: each map sound's key and switched-off byte, then the speech byte
// when the file's audio word is 2 or more.
struct AudioBlockDesc {
  std::vector<std::pair<uint32_t, uint8_t>> emitters;
  bool speechByte = true;
  uint8_t speech = 1;
  int64_t count = -1;  // damaged form: written in place of the emitters' number
};
std::vector<uint8_t> AudioBlock(const AudioBlockDesc& d);

// Blocks 15 and 19 of a file, with the audio word (2 with the speech byte, 1 without).
void AddSceneryAndAudioBlocks(SavedGameDesc& d, const SceneryBlockDesc& scenery = {}, const AudioBlockDesc& audio = {});

}  // namespace kit
