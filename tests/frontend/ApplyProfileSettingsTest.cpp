// Applying a profile's settings against a recording target: only the values
// that changed since the last apply (all when forced), the gamma ramp of a
// brightness, the display mode only in full screen and only when the
// renderer has it, the detail percentages, the difficulty only where it
// applies, and the in-progress option sent only from a battle.
#include <gtest/gtest.h>

#include <cmath>

#include "frontend/ApplyProfileSettings.h"
#include "frontend/ChatState.h"
#include "save/PlayerProfile.h"
#include "tests/frontend/ApplyProfileSettingsTest.h"

namespace {

class ApplyProfileSettingsTest : public testing::Test {
 protected:
  void SetUp() override {
    ApplyProfileSettings::target = &target_;
    profile_.SetDefaults();
    // A known applied profile to compare against.
    ApplyProfileSettings::Apply(profile_, false, true);
    target_.calls.clear();
  }
  void TearDown() override { ApplyProfileSettings::target = nullptr; }

  RecordingProfileTarget target_;
  PlayerProfile profile_;
};

TEST_F(ApplyProfileSettingsTest, OnlyChangedValuesApplyUnlessForced) {
  ApplyProfileSettings::Apply(profile_, false, false);
  // The mutes and switches every time; no volume, no gamma, no reflections.
  EXPECT_TRUE(target_.Has("mute master"));
  EXPECT_TRUE(target_.Has("mute music"));
  EXPECT_TRUE(target_.Has("ripples"));
  for (const char* v : {"master volume", "music volume", "effects volume", "dialogue volume", "gamma", "reflections",
                        "shadows"})
    EXPECT_FALSE(target_.Has(v)) << v;

  target_.calls.clear();
  profile_.audio.values[ProfileAudioSettings::kMusicVolume] = 51;
  profile_.display.switches[ProfileDisplaySettings::kReflections] = 0;
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_TRUE(target_.Has("music volume 0.2"));
  EXPECT_TRUE(target_.Has("reflections 0"));
  EXPECT_FALSE(target_.Has("master volume"));
  // Remembered: the same values again change nothing.
  target_.calls.clear();
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_FALSE(target_.Has("music volume"));
  EXPECT_EQ(ApplyProfileSettings::AppliedProfile().audio.values[ProfileAudioSettings::kMusicVolume], 51);

  target_.calls.clear();
  ApplyProfileSettings::Apply(profile_, false, true);
  for (const char* v : {"master volume", "music volume", "effects volume", "dialogue volume", "gamma", "reflections",
                        "shadows"})
    EXPECT_TRUE(target_.Has(v)) << v;
}

TEST_F(ApplyProfileSettingsTest, BrightnessMakesTheGammaRamp) {
  EXPECT_FLOAT_EQ(ApplyProfileSettings::GammaExponent(0), 5.0f);
  EXPECT_FLOAT_EQ(ApplyProfileSettings::GammaExponent(100), 0.5f);
  for (uint8_t b : {uint8_t(0), uint8_t(50), uint8_t(100)}) {
    profile_.display.level = b;
    ApplyProfileSettings::Apply(profile_, false, false);
    const double e = 5.0 / (b * 0.01 * 9 + 1);
    for (int i : {0, 1, 64, 128, 200, 255})
      EXPECT_EQ(target_.ramp[i], uint16_t(std::pow(i / 255.0, e) * 65535.0)) << int(b) << " " << i;
  }
  // The darkest ramp lies below the brightest everywhere inside.
  uint16_t dark[256], bright[256];
  ApplyProfileSettings::BuildGammaRamp(0, dark);
  ApplyProfileSettings::BuildGammaRamp(100, bright);
  EXPECT_LT(dark[128], bright[128]);
  EXPECT_EQ(dark[255], 65535);
}

TEST_F(ApplyProfileSettingsTest, TheModeChangesOnlyInFullScreenAndWhenListed) {
  struct Case {
    const char* what;
    bool applyMode, windowed, listed;
    int32_t current;
    bool changes;
  };
  const Case cases[] = {{"full screen, other mode", true, false, true, 3, true},
                        {"full screen, same mode", true, false, true, 4, false},
                        {"window keeps its mode", true, true, true, 3, false},
                        {"not asked", false, false, true, 3, false},
                        {"mode not listed", true, false, false, 3, false}};
  for (const Case& c : cases) {
    target_.calls.clear();
    target_.windowed = c.windowed;
    target_.modeListed = c.listed;
    target_.mode = c.current;
    ApplyProfileSettings::Apply(profile_, c.applyMode, false);
    EXPECT_EQ(target_.Has("mode"), c.changes) << c.what;
  }
}

TEST_F(ApplyProfileSettingsTest, OptionsDifficultyAndTheBattleCommand) {
  const int32_t percents[3] = {33, 66, 100};
  for (uint8_t level = 0; level < 3; ++level) {
    profile_.display.mode = level;
    ApplyProfileSettings::Apply(profile_, false, false);
    EXPECT_EQ(target_.options.detailPercent, percents[level]);
  }
  profile_.setup.values[ProfileSetupPrefs::kDifficulty] = 2;
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_FALSE(target_.Has("difficulty"));
  target_.difficultyApplies = true;
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_TRUE(target_.Has("difficulty 2"));

  // The chat takes its mode from the default chat target and its sounds from
  // the narrator reminder.
  profile_.info.gamePrefs[ProfileInfo::kChatTarget] = 1;
  profile_.info.options[ProfileInfo::kNarratorOption] = 0;
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_EQ(ChatState::chatMode, 1);
  EXPECT_FALSE(ChatState::ChatSound());
  profile_.info.gamePrefs[ProfileInfo::kChatTarget] = 0;
  profile_.info.options[ProfileInfo::kNarratorOption] = 1;
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_EQ(ChatState::chatMode, 0);
  EXPECT_TRUE(ChatState::ChatSound());

  // The new-game option is stored inverted.
  target_.calls.clear();
  profile_.info.options[ProfileInfo::kNewGameGroupOption] = 1;
  ApplyProfileSettings::Apply(profile_, false, false);
  EXPECT_TRUE(target_.Has("new game group 0"));

  // The in-progress option travels only from a battle, for slots 0..9.
  profile_.info.options[PlayerProfile::kFlagBOption] = 1;
  struct Case {
    bool inBattle;
    int32_t slot;
    bool sent;
  };
  for (const Case& c : {Case{false, 0, false}, Case{true, 3, true}, Case{true, 10, false}, Case{true, -1, false}}) {
    target_.calls.clear();
    target_.inBattle = c.inBattle;
    target_.slot = c.slot;
    ApplyProfileSettings::Apply(profile_, false, false);
    EXPECT_EQ(target_.Has("opcode 70 on"), c.sent) << c.inBattle << " " << c.slot;
  }
}

TEST(PlayerProfileCopy, CopyFromIsDeepAndDestroyFreesIt) {
  PlayerProfile original;
  original.SetDefaults();
  original.info.name = u"Ann";
  original.playlists.counts[1] = 3;
  original.StoreCarriedRecord(CarriedRecord{{7, 1, 2, 3, 4, 5, 6, 8}});
  PlayerProfile* copy = PlayerProfile::CopyFrom(original);
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy->info.name.GetNarrow(), "Ann");
  EXPECT_EQ(copy->playlists.counts[1], 3u);
  ASSERT_EQ(copy->carriedRecords.size(), 1u);
  copy->carriedRecords[0].values[1] = 99;
  copy->info.name = u"Bob";
  EXPECT_EQ(original.carriedRecords[0].values[1], 1u);
  EXPECT_STREQ(original.info.name.GetNarrow(), "Ann");
  PlayerProfile::Destroy(copy);
}

}  // namespace
