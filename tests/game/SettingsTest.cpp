/*
 * Runs the program's settings objects against a registry and INI files in a temporary folder, then
 * checks the values they hold and what they pass on. Raw values go in through the registry, an INI
 * file, a setter or a run of frame rates; the results are read back from the settings fields, the
 * stored files, or the subsystem that receives them. These objects are process-wide, so the
 * fixture puts the detail fields back after each test, and tests that move other globals leave
 * them in a usable state themselves.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/Z_Registry.h"
#include "game/Application.h"
#include "game/BattleLoader.h"
#include "game/GameSettings.h"
#include "game/GroundDecalPool.h"
#include "game/VideoSettings.h"
#include "platform/IniFile.h"
#include "platform/MessageBox.h"
#include "render/DynamicModelAttachmentManager.h"
#include "render/Z_ClothSystem.h"
#include "terrain/WaterSurfaces.h"

namespace {

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // string literal.
    char name[] = "/tmp/vorns-settings-XXXXXX";
    folder = mkdtemp(name);
    // Set before the registry opens, so that a config folder looked up from there on is the
    // temporary one.
    setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    ASSERT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
    GameSettings::iniPath = folder + "/Vorns.ini";
    const GameSettings& s = GameSettings::Instance();
    userDetail_ = s.userDetail;
    adaptiveDetail_ = s.adaptiveDetail;
    std::copy(std::begin(s.frameRateSamples), std::end(s.frameRateSamples), samples_);
    sampleIndex_ = s.sampleIndex;
  }
  void TearDown() override {
    // The detail the tests move is the program's: the tests after these draw
    // with the detail they found (decals of every layer).
    GameSettings& s = GameSettings::Instance();
    s.userDetail = userDetail_;
    s.adaptiveDetail = adaptiveDetail_;
    std::copy(std::begin(samples_), std::end(samples_), s.frameRateSamples);
    s.sampleIndex = sampleIndex_;
    // Restoring the fields alone would leave the decal pool on the last test's threshold; this has
    // to follow all four restores because it works from them.
    s.ApplyDetail();
    Z_Registry::Close();
    GameSettings::iniPath.clear();
    std::filesystem::remove_all(folder);
  }
  // The registry holds floats as their 32-bit patterns, so 3.0f is written as 0x40400000. memcpy
  // copies the bits without breaking the aliasing rules.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  std::string folder;
  int32_t userDetail_ = 0, adaptiveDetail_ = 0;
  float samples_[100] = {};
  uint32_t sampleIndex_ = 0;
};

std::string gBoxText;
// The hook is a plain function pointer and can't capture anything, so the text is kept in a
// global.
void RecordBox(const char*, const char* text) { gBoxText = text; }

TEST_F(SettingsTest, RegistryValuesAreClampedAndWrittenBack) {
  // Bad values don't all move to the nearest bound: brightness 3.0 drops to 2.0 and game speed 12
  // to 8, but difficulty 7 becomes 1 and GlobalLOD 2 becomes 0.
  Z_Registry::WriteValue(u"Brightness", Bits(3.0f));
  Z_Registry::WriteValue(u"Difficulty", 7);
  Z_Registry::WriteValue(u"GlobalLOD", 2);
  Z_Registry::WriteValue(u"ScrollSpeed", Bits(1.5f));
  Z_Registry::WriteValue(u"GameSpeed", 12);
  ASSERT_TRUE(Z_Registry::OpenSubKey(u"LOD Settings"));
  Z_Registry::WriteBool(u"Cloth", 0);
  Z_Registry::CloseSubKey();

  GameSettings& s = GameSettings::Instance();
  ASSERT_TRUE(s.Load());
  EXPECT_FLOAT_EQ(s.brightness, 2.0f);
  EXPECT_EQ(s.difficulty, 1);
  EXPECT_EQ(s.globalDetail, 0);
  EXPECT_FLOAT_EQ(s.scrollSpeed, 1.0f);
  EXPECT_EQ(s.gameSpeed, 8u);
  EXPECT_EQ(s.lod[6], 0);  // Cloth
  EXPECT_EQ(s.lod[0], 1);  // Grass keeps its default
  // Load must also store the corrected values, so they are read back from the registry and not
  // just from the fields.
  uint32_t v = 0;
  ASSERT_TRUE(Z_Registry::ReadValue(u"Brightness", v));
  EXPECT_EQ(v, Bits(2.0f));
  ASSERT_TRUE(Z_Registry::ReadValue(u"Difficulty", v));
  EXPECT_EQ(v, 1u);
}

TEST_F(SettingsTest, SettersClamp) {
  GameSettings& s = GameSettings::Instance();
  s.SetBrightness(0.1f);
  EXPECT_FLOAT_EQ(s.brightness, 0.5f);
  s.SetSfxChannels(3);
  EXPECT_EQ(s.sfxChannels, 8);
  s.SetSfxChannels(40);
  EXPECT_EQ(s.sfxChannels, 16);
  // Preset -1 isn't treated as the lowest one: it gives 66 percent, while preset 0 gives 33.
  s.SetDetailPreset(-1);
  EXPECT_EQ(s.detailPercent, 66);
  s.SetDetailPreset(0);
  EXPECT_EQ(s.detailPercent, 33);
  GameSettings::allowMaturity = 0;
  s.SetMaturity(1);
  EXPECT_EQ(s.GetMaturity(), 0);
  GameSettings::allowMaturity = 1;
  s.SetMaturity(1);
  EXPECT_EQ(s.GetMaturity(), 1);
  // The sound settings go to the INI file.
  s.mapSoundsEnabled = 0;
  s.sfxChannels = 12;
  EXPECT_TRUE(s.WriteSoundSettings());
  // The default of 9 differs from both expected values, so a key that was never written can't
  // pass.
  EXPECT_EQ(platform::IniGetInt(GameSettings::iniPath, "Sound", "MapSoundsEnabled", 9), 0);
  EXPECT_EQ(platform::IniGetInt(GameSettings::iniPath, "Sound", "NumSFXChannels", 9), 12);
}

TEST_F(SettingsTest, AdaptiveDetailFollowsTheFrameRate) {
  // The expected values fit (20 - fps) * 100 / 15, held to 0..100: 12.5 fps gives 7.5 * 100 / 15 =
  // 50, and 4 fps would give 106 but stops at 100.
  const struct {
    float fps;
    int32_t detail;
  } cases[] = {{12.5f, 50}, {4.0f, 100}, {30.0f, 0}, {20.0f, 0}, {5.0f, 100}};
  GameSettings& s = GameSettings::Instance();
  for (const auto& c : cases) {
    // The sample buffer has 100 entries, so 100 calls push out every rate left by the case before.
    for (int i = 0; i < 100; ++i) s.UpdateAdaptiveDetail(c.fps);
    EXPECT_EQ(s.adaptiveDetail, c.detail) << c.fps;
  }
  s.userDetail = 50;
  for (int i = 0; i < 100; ++i) s.UpdateAdaptiveDetail(4.0f);
  EXPECT_EQ(s.GetEffectiveDetail(), 50);
  EXPECT_EQ(GameSettings::globalDetailReduction, 50);
}

// The effective detail (the smaller of the user's and the adaptive value)
// decides the lowest ground-decal layer that still draws.
TEST_F(SettingsTest, EffectiveDetailSetsTheGroundDecalLayerThreshold) {
  // The layer steps lie between 33 and 34 and between 67 and 68. For {100, 10.0f} the adaptive
  // value is 1000 / 15, cut to 66; the smaller of 100 and 66 is 66, which gives threshold 1.
  const struct {
    int32_t userDetail;
    float fps;  // 100 samples of it: 20 gives adaptive 0, 5 gives 100
    int32_t reduction, threshold;
  } cases[] = {{50, 30.0f, 0, 0},  {50, 5.0f, 50, 1},   {100, 5.0f, 100, 2}, {33, 5.0f, 33, 0},
               {34, 5.0f, 34, 1},  {67, 5.0f, 67, 1},   {68, 5.0f, 68, 2},   {100, 15.5f, 30, 0},
               {100, 10.0f, 66, 1}, {0, 5.0f, 0, 0}};
  GameSettings& s = GameSettings::Instance();
  GroundDecalPool& pool = GroundDecalPool::Global();
  for (const auto& c : cases) {
    s.userDetail = c.userDetail;
    // Away and back, so the adaptive value changes and is applied.
    for (int i = 0; i < 100; ++i) s.UpdateAdaptiveDetail(c.fps < 12.0f ? 30.0f : 4.0f);
    // The first pass ended at the far extreme: 10 fps comes from adaptive 0 up to 66, 15.5 fps
    // from 100 down to 30.
    for (int i = 0; i < 100; ++i) s.UpdateAdaptiveDetail(c.fps);
    EXPECT_EQ(GameSettings::globalDetailReduction, c.reduction) << c.userDetail << " " << c.fps;
    EXPECT_EQ(pool.LayerThreshold(), c.threshold) << c.userDetail << " " << c.fps;
    // The battle load applies the same value without a frame-rate change.
    pool.SetLayerThreshold(-5);
    // No case expects -5, so a match proves that this call wrote the threshold.
    s.ApplyDetail();
    EXPECT_EQ(pool.LayerThreshold(), c.threshold);
  }
  EXPECT_EQ(GameSettings::DecalLayerThreshold(-3), 0);
  EXPECT_EQ(GameSettings::DecalLayerThreshold(250), 2);
  s.userDetail = 50;
  for (int i = 0; i < 100; ++i) s.UpdateAdaptiveDetail(30.0f);
  pool.SetLayerThreshold(0);
}

TEST_F(SettingsTest, VideoStateFromTheIni) {
  // The unlisted size 1000x700 gives the same mode 4 as having no file at all, and depth 24 the
  // same format as 16.
  const struct {
    const char* width;
    const char* height;
    const char* depth;
    int32_t mode;
    uint32_t format;
  } cases[] = {
      {"1000", "700", "24", 4, 23}, {"640", "480", "32", 2, 22}, {"1600", "1200", "16", 9, 23}, {nullptr, nullptr, nullptr, 4, 23},
  };
  std::string ini = folder + "/Video.ini";
  for (const auto& c : cases) {
    std::remove(ini.c_str());
    if (c.width) {
      platform::IniWriteString(ini, "VideoState", "Width", c.width);
      platform::IniWriteString(ini, "VideoState", "Height", c.height);
      platform::IniWriteString(ini, "VideoState", "Depth", c.depth);
    }
    // Neither start value is expected by a case, so ReadIni has to fill in both, even without a
    // file.
    int32_t mode = -9;
    uint32_t format = 0;
    VideoSettings v;
    v.ReadIni(ini, mode, format);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(format, c.format);
    EXPECT_EQ(v.fullScreen, 1);
  }
}

TEST_F(SettingsTest, DeviceErrorWithoutTextTablesStillQuits) {
  platform::SetMessageBoxHook(&RecordBox);
  gBoxText.clear();
  Application::Instance().state = kStateBattle;
  VideoSettings::OnDeviceError(3, static_cast<int32_t>(0x8876017Cu));
  EXPECT_EQ(Application::Instance().state, kStateQuit);
  EXPECT_NE(gBoxText.find("error 3"), std::string::npos);
  EXPECT_NE(gBoxText.find("video memory"), std::string::npos);
  // TearDown restores neither the hook nor the application state, so both are reset here for later
  // tests.
  platform::SetMessageBoxHook(nullptr);
  Application::Instance().state = kStateStartUp;
}

TEST_F(SettingsTest, DeviceRestoredDuringALoadRunsOnceAfterIt) {
  // The counter is static and may already have been raised, so only its change is checked.
  uint32_t before = VideoSettings::deviceRestoredCount;
  BattleLoader::loading.store(1);
  VideoSettings::Instance().OnDeviceRestored();
  VideoSettings::Instance().OnDeviceRestored();
  EXPECT_EQ(VideoSettings::deviceRestoredPending, 1);
  EXPECT_EQ(VideoSettings::deviceRestoredCount, before);
  BattleLoader::loading.store(0);
  // Two calls during the load leave one pending flag. This third call clears it and counts once,
  // so the total rises by 1, not 3.
  VideoSettings::Instance().OnDeviceRestored();
  EXPECT_EQ(VideoSettings::deviceRestoredPending, 0);
  EXPECT_EQ(VideoSettings::deviceRestoredCount, before + 1);
}

TEST_F(SettingsTest, ModelDetailAndTheClothSwitchReachTheRenderer) {
  GameSettings& g = GameSettings::Instance();
  g.SetModelDetail(2);
  EXPECT_EQ(DynamicModelAttachmentManager::Instance().GetDetailLevel(), 2);
  g.SetModelDetail(0);
  EXPECT_EQ(g.previousModelDetail, 2);
  EXPECT_EQ(DynamicModelAttachmentManager::Instance().GetDetailLevel(), 0);

  // The "Cloth" value of "LOD Settings" switches the cloth system when read.
  ASSERT_TRUE(Z_Registry::OpenSubKey(u"LOD Settings"));
  Z_Registry::WriteBool(u"Cloth", 0);
  Z_Registry::CloseSubKey();
  g.Load();
  EXPECT_EQ(Z_ClothSystem::enabled, 0);
  // Load left the cloth system off, so the 1 seen below can only come from ApplyClothSwitch. It
  // also leaves cloth on for later tests, as TearDown doesn't restore lod.
  g.lod[GameSettings::kLodCloth] = 1;
  g.ApplyClothSwitch();
  EXPECT_EQ(Z_ClothSystem::enabled, 1);
}

TEST_F(SettingsTest, TheWaterRipplesSwitchReachesTheWaterSurfaces) {
  GameSettings& g = GameSettings::Instance();
  ASSERT_TRUE(Z_Registry::OpenSubKey(u"LOD Settings"));
  Z_Registry::WriteBool(u"Water ripples", 0);
  Z_Registry::CloseSubKey();
  g.Load();
  EXPECT_FALSE(WaterSurfaces::RipplesAllowed());
  // Same order as for cloth: off through Load, then on through the apply call, which leaves
  // ripples allowed at the end.
  g.lod[GameSettings::kLodWaterRipples] = 1;
  g.ApplyWaterRipplesSwitch();
  EXPECT_TRUE(WaterSurfaces::RipplesAllowed());
}

}  // namespace
