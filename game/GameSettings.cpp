/*
 * Keeps the player's options in one shared object, brings stored values into range and pushes them
 * into the systems that obey them. Load lays the registry's values over the defaults, then hands
 * LOD switches to cloth, water and ground cover. Some setters write to the registry at once, while
 * the sound settings go to an INI file through a separate call. Frame rates fed to
 * UpdateAdaptiveDetail become a detail reduction, which ApplyDetail publishes to the drawing code
 * and the ground decals.
 */
#include "game/GameSettings.h"

#include <cstdio>
#include <cstring>

#include "ai/AIProfileList.h"
#include "buildings/VisualBuildingManager.h"
#include "foundation/Z_Registry.h"
#include "game/GameClock.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_ClothSystem.h"
#include "platform/IniFile.h"
#include "game/GroundDecalPool.h"
#include "game/World.h"
#include "terrain/GroundCover.h"
#include "terrain/WaterSurfaces.h"
#include "terrain/Weather.h"

std::string GameSettings::iniPath;
uint8_t GameSettings::allowMaturity = 1;
int32_t GameSettings::globalDetailReduction = 0;

// Entry i is the registry value name for lod[i], so the order must match the kLod constants, and a
// changed spelling would no longer find the stored switch.
const char16_t* const GameSettings::kLodNames[kLodSwitchCount] = {
    u"Grass", u"Swaying Trees", u"Stencil Shadows", u"Water reflections", u"Water ripples",
    u"Clouds", u"Cloth",        u"Terrain FOW Averaging", u"Object FOW Averaging"};

GameSettings& GameSettings::Instance() {
  static GameSettings settings;
  return settings;
}

GameSettings::GameSettings() { SetDefaults(); }

// Changes members only and tells no other system, so Load can use it as the base for values the
// registry lacks. The samples start at 100 frames per second, so the first ordinary update
// averages above 20 and takes adaptiveDetail from 100 to 0.
void GameSettings::SetDefaults() {
  globalDetail = 0;
  detailSwitchA = detailSwitchB = 0;
  modelDetail = 0;
  detailPercent = 100;
  detailSwitchC = soundSwitch = 0;
  appliedModelDetail = previousModelDetail = 0;
  userDetailBase = userDetail = 50;
  adaptiveDetail = 100;
  difficulty = 1;
  gameType = 0;
  missionType = -1;
  scrollSpeed = 0.5f;
  gameSpeed = 4;
  brightness = 1.3f;
  maturity = allowMaturity;
  firstPlay = 1;
  for (uint8_t& s : lod) s = 1;
  graphicsOptions = kDefaultGraphicsOptions;
  for (float& f : frameRateSamples) f = 100.0f;
  sampleIndex = 0;
  ResetSoundSettings();
}

namespace {

// Registry numbers here are 32-bit integers, so a float is stored as its bit pattern: 0.5f becomes
// 0x3F000000. Copying the bytes avoids the aliasing rules a pointer cast would break.
uint32_t FloatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

float BitsFloat(uint32_t u) {
  float f;
  std::memcpy(&f, &u, 4);
  return f;
}

}  // namespace

bool GameSettings::Load() {
  SetDefaults();
  uint32_t v = FloatBits(scrollSpeed);
  if (Z_Registry::ReadValue(u"ScrollSpeed", v)) scrollSpeed = BitsFloat(v);
  v = gameSpeed;
  if (Z_Registry::ReadValue(u"GameSpeed", v)) gameSpeed = v;
  float readBrightness = brightness;
  v = FloatBits(brightness);
  if (Z_Registry::ReadValue(u"Brightness", v)) readBrightness = BitsFloat(v);
  if (Z_Registry::ReadValue(u"Maturity", v)) maturity = v != 0;
  uint32_t readDifficulty = static_cast<uint32_t>(difficulty);
  Z_Registry::ReadValue(u"Difficulty", readDifficulty);
  uint32_t preset = static_cast<uint32_t>(globalDetail);
  Z_Registry::ReadValue(u"GlobalLOD", preset);

  // A value written by another version or by hand is brought into range; a NaN
  // scroll speed falls back to the default.
  if (!(scrollSpeed >= 0.0f)) scrollSpeed = scrollSpeed != scrollSpeed ? 0.5f : 0.0f;
  if (scrollSpeed > 1.0f) scrollSpeed = 1.0f;
  if (gameSpeed > 8) gameSpeed = 8;
  globalDetail = static_cast<int32_t>(preset);
  if (globalDetail != 0) globalDetail = 0;

  // The setters limit the value and also write it back, so a stored difficulty of 7 becomes 1 in
  // the registry as well as in memory.
  SetBrightness(readBrightness);
  SetDifficulty(static_cast<int32_t>(readDifficulty));
  SetGlobalDetail(0, false);

  // If the sub key cannot be opened, the switches stay at 1 from SetDefaults. The Apply calls come
  // after the loop because several of them read lod.
  if (Z_Registry::IsOpen() && Z_Registry::OpenSubKey(u"LOD Settings")) {
    for (int i = 0; i < kLodSwitchCount; ++i) Z_Registry::ReadBool(kLodNames[i], lod[i]);
    Z_Registry::CloseSubKey();
  }
  ApplyClothSwitch();
  ApplyWaterRipplesSwitch();
  ApplyGrassSwitch();
  ApplyWeatherOverlay();
  ApplyWaterReflectionsSwitch();
  return true;
}

void GameSettings::SetScrollSpeed(float value) {
  scrollSpeed = value;
  Z_Registry::WriteValue(u"ScrollSpeed", FloatBits(value));
}

void GameSettings::SetBrightness(float value) {
  // Written as a negated comparison so that a NaN, which fails every ordered comparison, also ends
  // up at 0.5.
  if (!(value >= 0.5f)) value = 0.5f;
  if (value > 2.0f) value = 2.0f;
  brightness = value;
  Z_Registry::WriteValue(u"Brightness", FloatBits(value));
}

void GameSettings::SetMaturity(uint8_t value) {
  maturity = allowMaturity ? (value != 0) : 0;
  Z_Registry::WriteValue(u"Maturity", maturity);
}

uint8_t GameSettings::GetMaturity() const { return allowMaturity ? maturity : 0; }

void GameSettings::SetDifficulty(int32_t value) {
  if (value < 0 || value > 2) value = 1;
  difficulty = value;
  AIProfileList::Instance().SetDefaultDifficulty(value);
  Z_Registry::WriteValue(u"Difficulty", static_cast<uint32_t>(value));
}

void GameSettings::SetModelDetail(int32_t level) {
  previousModelDetail = appliedModelDetail;
  appliedModelDetail = level;
  // Of the model managers the dynamic attachments and the building visuals
  // take a detail level so far.
  DynamicModelAttachmentManager::Instance().SetDetailLevel(level);
  VisualBuildingManager::SetDetailLevel(level, GameClock::Instance().gameTime);
}

void GameSettings::ApplyClothSwitch() const { Z_ClothSystem::enabled = lod[kLodCloth] ? 1 : 0; }

void GameSettings::ApplyWaterReflectionsSwitch() const { World::Battle().SetWaterQuality(2); }

void GameSettings::ApplyWaterRipplesSwitch() const { WaterSurfaces::SetRipplesAllowed(lod[kLodWaterRipples] != 0); }

void GameSettings::ApplyGrassSwitch() const { GroundCover::Instance().SetGrassOption(lod[kLodGrass] != 0); }

void GameSettings::ApplyWeatherOverlay() const {
  World::Battle().weatherFlagB = 1;
  Weather& weather = Weather::Instance();
  if (weather.IsSetUp()) weather.RebuildFadeTexture();
}

void GameSettings::SetSfxChannels(int32_t count) {
  // The limits come before the narrowing cast: 264 would wrap to 8 in a byte, but ends as 16 here.
  if (count < 8) count = 8;
  if (count > 16) count = 16;
  sfxChannels = static_cast<uint8_t>(count);
}

void GameSettings::SetDetailPreset(int32_t level) {
  if (level < 0 || level > 2) level = 1;
  detailLevel = level;
  static const int32_t kPercent[3] = {33, 66, 100};
  detailPercent = kPercent[level];
}

void GameSettings::SetGlobalDetail(int32_t, bool force) {
  if (globalDetail == 0 && !force) return;
  globalDetail = 0;
  Z_Registry::WriteValue(u"GlobalLOD", 0);
  if (detailSwitchC) {
    userDetail = 50;
    ApplyDetail();
  }
  detailSwitchC = 0;
  detailSwitchA = detailSwitchB = 0;
  detailPercent = 0;
  modelDetail = 0;
  SetModelDetail(0);
  soundSwitch = 0;
  ResetSoundSettings();
  WriteSoundSettings();
}

void GameSettings::ResetSoundSettings() {
  mapSoundsEnabled = 1;
  sfxChannels = 16;
}

// Writes the two keys one after the other and stops at the first failure, so false can mean that
// MapSoundsEnabled was saved and NumSFXChannels was not.
bool GameSettings::WriteSoundSettings() {
  if (iniPath.empty()) return false;
  char text[16];
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(mapSoundsEnabled));
  if (!platform::IniWriteString(iniPath, "Sound", "MapSoundsEnabled", text)) return false;
  std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(sfxChannels));
  return platform::IniWriteString(iniPath, "Sound", "NumSFXChannels", text);
}

void GameSettings::UpdateAdaptiveDetail(float framesPerSecond) {
  frameRateSamples[sampleIndex] = framesPerSecond;
  // The index wraps after 99, so the newest sample replaces the oldest of the last hundred, and
  // the factor 0.01 below makes the sum an average.
  sampleIndex = sampleIndex >= 99 ? 0 : sampleIndex + 1;
  float sum = 0.0f;
  for (float f : frameRateSamples) sum += f;
  float avg = sum * 0.01f;
  int32_t c;
  if (avg >= 20.0f) {
    c = 0;
  } else if (avg <= 5.0f) {
    c = 100;
  } else {
    // Falls in a straight line from 100 at 5 frames per second to 0 at 20, the factor being 100 /
    // 15. An average of 12.5 gives 100 - 7.5 * 6.67, about 50.
    c = static_cast<int32_t>(100.0f - (avg - 5.0f) * 6.6666665f);
    if (c < 0 || c > 100) c = 100;
  }
  if (c != adaptiveDetail) {
    adaptiveDetail = c;
    ApplyDetail();
  }
}

int32_t GameSettings::DecalLayerThreshold(int32_t reduction) {
  if (reduction <= 0) return 0;
  if (reduction >= 100) return 2;
  return reduction / 34;
}

void GameSettings::ApplyDetail() const {
  // The smaller of the user's and the adaptive value wins: 50 and 80 publish 50, which gives decal
  // threshold 1.
  globalDetailReduction = GetEffectiveDetail();
  GroundDecalPool::Global().SetLayerThreshold(DecalLayerThreshold(globalDetailReduction));
}
