#pragma once
#include <cstdint>
#include <string>

// The gameplay and detail settings kept in the registry (and the sound settings in
// "Vorns.ini"), with the adaptive detail that follows the frame rate.
class GameSettings {
 public:
  static constexpr int kLodSwitchCount = 9;
  static const char16_t* const kLodNames[kLodSwitchCount];
  static constexpr int kLodWaterReflections = 3;
  static constexpr int kLodSwayingTrees = 1;
  static constexpr int kLodGrass = 0;
  static constexpr int kLodStencilShadows = 2;
  static constexpr int kLodWaterRipples = 4;
  static constexpr int kLodClouds = 5;
  static constexpr int kLodCloth = 6;
  static constexpr int kLodTerrainFogAveraging = 7;
  static constexpr int kLodObjectFogAveraging = 8;

  // The graphics option word. Bit 0: the device draws the alternate
  // material set (types that ask for it build their models with it).
  static constexpr uint32_t kGraphicsAlternateMaterials = 1u << 0;
  static constexpr uint32_t kDefaultGraphicsOptions = kGraphicsAlternateMaterials;

  static GameSettings& Instance();

  void SetDefaults();
  bool Load();
  void SetScrollSpeed(float value);
  void SetBrightness(float value);
  void SetMaturity(uint8_t value);
  uint8_t GetMaturity() const;
  void SetDifficulty(int32_t value);
  // Remembers the level before and hands the new one to the model managers.
  void SetModelDetail(int32_t level);
  // The "Cloth" switch into the cloth system's enabled flag (0 stops every
  // cloth's stepping and drawing).
  void ApplyClothSwitch() const;
  // The "Water ripples" switch turns the ripples of every water surface on or off.
  void ApplyWaterRipplesSwitch() const;
  // The "Grass" switch turns the ground cover on or off.
  void ApplyGrassSwitch() const;
  // Applied options allow the weather's wet overlay on the ground (the world's
  // second weather switch) and make it again when a battle has one.
  void ApplyWeatherOverlay() const;
  // Asks the world for the best water quality: the "Water reflections"
  // switch and the device decide what it gets.
  void ApplyWaterReflectionsSwitch() const;
  void SetSfxChannels(int32_t count);
  void SetDetailPreset(int32_t level);
  void SetGlobalDetail(int32_t value, bool force);
  void ResetSoundSettings();
  bool WriteSoundSettings();
  void UpdateAdaptiveDetail(float framesPerSecond);
  // Makes the effective detail the drawing code's reduction and hands the
  // ground decals their layer threshold; called by the battle load and
  // whenever the user's or the adaptive detail changes.
  void ApplyDetail() const;
  // The ground-decal layer threshold for a detail reduction (0..100): below
  // 34 every layer draws, from 34 layer 0 is dropped, from 68 layers 0 and 1.
  static int32_t DecalLayerThreshold(int32_t reduction);
  int32_t GetEffectiveDetail() const { return userDetail < adaptiveDetail ? userDetail : adaptiveDetail; }

  // The INI file the sound settings go to (host path); "Vorns.ini" in the base
  // folder unless a test sets another.
  static std::string iniPath;
  // The "AllowMaturity" value read at start-up.
  static uint8_t allowMaturity;
  // The global detail reduction the drawing code reads.
  static int32_t globalDetailReduction;

  int32_t globalDetail = 0;
  int32_t detailSwitchA = 0, detailSwitchB = 0;
  int32_t modelDetail = 0;
  int32_t detailPercent = 100;
  int32_t detailSwitchC = 0, soundSwitch = 0;
  int32_t appliedModelDetail = 0, previousModelDetail = 0;
  int32_t userDetailBase = 50, userDetail = 50;
  int32_t adaptiveDetail = 100;
  int32_t detailLevel = 0;
  int32_t difficulty = 1;
  int32_t gameType = 0;
  int32_t missionType = -1;
  // The campaign a mission belongs to (0 good, 1 evil, -1 tutorial), whether
  // it is a tutorial, and the campaign score the HUD shows; set by the scripts.
  int32_t campaignType = 0;
  uint8_t tutorial = 0;
  uint8_t campaignScoreShown = 0;
  uint32_t campaignScore = 0;
  float scrollSpeed = 0.5f;
  uint32_t gameSpeed = 4;
  float brightness = 1.3f;
  uint8_t maturity = 1;
  uint8_t firstPlay = 1;
  // The profile's narrator reminders and its eight-step graphics option (1..8).
  uint8_t narratorReminders = 1;
  uint8_t graphicsStep = 8;
  uint8_t lod[kLodSwitchCount] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  uint32_t graphicsOptions = kDefaultGraphicsOptions;
  uint8_t mapSoundsEnabled = 1;
  uint8_t sfxChannels = 16;
  float frameRateSamples[100];
  uint32_t sampleIndex = 0;

 private:
  GameSettings();
};
