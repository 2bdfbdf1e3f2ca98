// The computer-player profiles read from kit ".rai" files in a base folder of
// the test's own, the lobby's profiles and the difficulty option.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "ai/AIProfileList.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "tools/kit/KitAIProfile.h"

namespace {

namespace fs = std::filesystem;

// Profiles are written to disk with the kit's writer, read back through an AIProfileList and
// compared field by field. Each test gets an empty base folder, which has to be set before Build,
// since Build takes its files from the AIPlayers folder below it. Index 0 holds the built-in
// profile, and profiles from files or added by calls follow it. The last test leaves files aside
// and feeds values straight to the list, as a lobby message would.
class ProfileFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side out of each other's folders.
    base = fs::path(::testing::TempDir()) / ("aiprofiles_" + std::to_string(getpid()));
    fs::remove_all(base);
    fs::create_directories(base);
    platform::SetBaseFolder(base.string() + "/");
  }
  void TearDown() override {
    platform::SetBaseFolder("");
    // The shared list is rebuilt only after the base folder is set back, so later tests don't find
    // this test's profiles in it.
    AIProfileList::Instance().Build();
    fs::remove_all(base);
  }
  void Write(const std::string& name, const kit::AIProfileDesc& desc) {
    fs::create_directories(base / "AIPlayers");
    std::string error;
    // ASSERT_TRUE leaves only this helper, not the calling test, and needs a function that returns
    // void.
    ASSERT_TRUE(kit::WriteAIProfile((base / "AIPlayers" / name).string(), desc, error)) << error;
  }
  // One profile file with a single key of the given text, the rest absent.
  const AIProfile& ReadOne(const char* key, const std::string& value) {
    kit::AIProfileDesc d;
    d.keys = {{"Name", "One"}, {key, value}};
    // Dropping the previous case's file keeps the count at two: the built-in profile and this one.
    fs::remove_all(base / "AIPlayers");
    Write("one.rai", d);
    list.Build();
    EXPECT_EQ(list.Count(), 2u);
    return *list.GetProfile(1);
  }

  fs::path base;
  AIProfileList list;
};

TEST_F(ProfileFiles, WeightsAreClampedPercentagesAndOnlyPlainDecimalsAreNumbers) {
  struct Case {
    std::string text;
    float weight;
  };
  // The text is read as a percentage, divided by 100 and held to 0..1: 150 gives 1.5, then 1.
  // Trailing letters are ignored, so "75abc" is 0.75, but an overflowing "1e999" gives 0 and not
  // 1. A key that is present but empty also gives 0, not the default 0.5.
  const Case cases[] = {{"150", 1.0f},  {"-20", 0.0f}, {"75", 0.75f},  {"", 0.0f},    {"abc", 0.0f},
                        {"nan", 0.0f},  {"inf", 0.0f}, {"1e999", 0.0f}, {"0x50", 0.0f}, {"12.5", 0.125f},
                        {"+40", 0.4f},  {"75abc", 0.75f}, {"-1e999", 0.0f}, {"5e1", 0.5f}};
  for (const Case& c : cases) {
    const AIProfile& p = ReadOne("Aggressiveness", c.text);
    EXPECT_FLOAT_EQ(p.aggressiveness, c.weight) << '"' << c.text << '"';
    // The keys left out read their defaults.
    EXPECT_FLOAT_EQ(p.tactics, 0.5f);
    EXPECT_EQ(p.difficulty, 1);
    EXPECT_EQ(p.usesBattleGear, 1);
  }
}

TEST_F(ProfileFiles, DifficultyIsAClampedWholeNumber) {
  struct Case {
    std::string text;
    int32_t difficulty;
  };
  // Fractions are cut off, so 2.9 gives 2. Unlike the weights, a number too large for 32 bits
  // still clamps to the nearer end, 3 or 0.
  const Case cases[] = {{"7", 3},  {"-1", 0}, {"2", 2},           {"abc", 0}, {"", 0},
                        {"2.9", 2}, {"99999999999", 3}, {"-99999999999", 0}, {"0x3", 0}};
  for (const Case& c : cases) EXPECT_EQ(ReadOne("Difficulty", c.text).difficulty, c.difficulty) << c.text;
  EXPECT_EQ(ReadOne("UsesHeroes", "0").usesHeroes, 0);
  EXPECT_EQ(ReadOne("UsesHeroes", "abc").usesHeroes, 0);
  // This key fills usesBattleGear, and any nonzero number, even a negative one, counts as 1.
  EXPECT_EQ(ReadOne("UsesSpecialAbilities", "-5").usesBattleGear, 1);
}

TEST_F(ProfileFiles, FilesComeInNameOrderAfterTheBuiltInProfile) {
  // Beta is written before Alpha, so the order of writing can't pass for name order.
  Write("Beta.rai", kit::MakeAIProfile("Second", 3, 90, 10, 20, 30, false, true));
  Write("Alpha.rai", kit::MakeAIProfile("First %s%n", 0, 25, 50, 50, 50, true, false));
  Write("notes.txt", kit::MakeAIProfile("Not a profile", 2, 50, 50, 50, 50, true, true));
  // The extension alone is not enough: a directory named like a profile is skipped, as is the text
  // file above.
  fs::create_directories(base / "AIPlayers" / "folder.rai");
  ASSERT_TRUE(list.Build());
  ASSERT_EQ(list.Count(), 3u);
  const AIProfile& d = *list.GetProfile(0);
  EXPECT_TRUE(d.name.Equals(Z_String("Default")));
  EXPECT_TRUE(d.fileName.Equals(Z_String("No FileName")));
  const AIProfile& a = *list.GetProfile(1);
  EXPECT_EQ(a.id, 1u);
  EXPECT_TRUE(a.fileName.Equals(Z_String("Alpha.rai")));
  // A name is text, never a format.
  EXPECT_TRUE(a.name.Equals(Z_String("First %s%n")));
  EXPECT_EQ(a.difficulty, 0);
  EXPECT_FLOAT_EQ(a.aggressiveness, 0.25f);
  EXPECT_EQ(a.usesBattleGear, 1);
  EXPECT_EQ(a.usesHeroes, 0);
  const AIProfile& b = *list.GetProfile(2);
  EXPECT_EQ(b.id, 2u);
  EXPECT_TRUE(b.name.Equals(Z_String("Second")));
  EXPECT_EQ(b.difficulty, 3);
  EXPECT_FLOAT_EQ(b.aggressiveness, 0.9f);
  EXPECT_FLOAT_EQ(b.harassment, 0.3f);
  EXPECT_EQ(list.GetProfile(3), nullptr);
  EXPECT_EQ(list.GetProfile(-1), nullptr);
}

TEST_F(ProfileFiles, AMissingFolderLeavesTheBuiltInProfileAndABadFileReadsDefaults) {
  // Nothing has been written yet, so AIPlayers does not exist, and Build still succeeds.
  ASSERT_TRUE(list.Build());
  EXPECT_EQ(list.Count(), 1u);
  // Without the section every key reads its default, the name too.
  kit::AIProfileDesc bare = kit::MakeAIProfile("Bare", 3, 90, 90, 90, 90, false, false);
  bare.section.clear();
  Write("bare.rai", bare);
  kit::AIProfileDesc other = kit::MakeAIProfile("Other", 3, 90, 90, 90, 90, false, false);
  // Keys under another section are ignored, so the 3 and the 90s must not show up below.
  other.section = "Elsewhere";
  Write("other.rai", other);
  ASSERT_TRUE(list.Build());
  ASSERT_EQ(list.Count(), 3u);
  // A file that cannot be read at all.
  list.ReadProfileFile(Z_String((base / "AIPlayers" / "missing.rai").string().c_str()));
  ASSERT_EQ(list.Count(), 4u);
  for (uint32_t i = 1; i < 4; ++i) {
    const AIProfile& p = *list.GetProfile(i);
    EXPECT_TRUE(p.name.Equals(Z_String("Bad Filename"))) << i;
    EXPECT_EQ(p.difficulty, 1);
    EXPECT_FLOAT_EQ(p.aggressiveness, 0.5f);
    EXPECT_EQ(p.usesHeroes, 1);
  }
  // Only the last part of the path is kept as the file name, even when the read failed.
  EXPECT_TRUE(list.GetProfile(3)->fileName.Equals(Z_String("missing.rai")));
}

TEST_F(ProfileFiles, ARebuildDropsAddedProfilesAndTheOptionSetsTheBuiltInDifficulty) {
  Write("Easy.rai", kit::MakeAIProfile("Easy", 0, 30, 40, 50, 30, false, false));
  ASSERT_TRUE(list.Build());
  Z_String name;
  name.Format("UnNamed(%d)", int32_t(list.Count() + 1));
  // The returned id is the new profile's index, equal to the count before the call.
  EXPECT_EQ(list.AddProfile(name, 1, 0.5f, 0.5f, 0.5f, 0.5f, true, true), 2u);
  EXPECT_EQ(list.AddProfile(Z_String("Third"), 1, 0.5f, 0.5f, 0.5f, 0.5f, true, true), 3u);
  EXPECT_TRUE(list.GetProfile(3)->fileName.IsEmpty());
  ASSERT_TRUE(list.Build());
  EXPECT_EQ(list.Count(), 2u);
  list.SetDefaultDifficulty(2);
  EXPECT_EQ(list.GetProfile(0)->difficulty, 2);
  // Values out of the option's range are ignored, not clamped: 3 is refused here although a
  // profile file may hold it.
  list.SetDefaultDifficulty(3);
  list.SetDefaultDifficulty(-1);
  EXPECT_EQ(list.GetProfile(0)->difficulty, 2);
  EXPECT_EQ(list.GetProfile(1)->difficulty, 0);
}

// A lobby message's profile: clamped, and found among equal values before one is added.
TEST_F(ProfileFiles, ALobbyProfileIsClampedAndReusedWhenItsValuesMatch) {
  ASSERT_TRUE(list.Build());
  const float defaults[4] = {0.5f, 0.5f, 0.5f, 0.5f};
  // The name takes no part in the match: "Ann" has the built-in profile's values and gets index 0.
  EXPECT_EQ(list.FindOrAddProfile(Z_String("Ann"), 1, defaults, true, true), 0u);
  // NaN and infinity both become 0, while the finite 1.5 clamps to 1.
  const float wild[4] = {1.5f, -2.0f, __builtin_nanf(""), __builtin_inff()};
  EXPECT_EQ(list.FindOrAddProfile(Z_String("Ben"), 9, wild, true, false), 1u);
  const AIProfile& b = *list.GetProfile(1);
  EXPECT_EQ(b.difficulty, 3);
  EXPECT_FLOAT_EQ(b.aggressiveness, 1.0f);
  EXPECT_FLOAT_EQ(b.tactics, 0.0f);
  EXPECT_FLOAT_EQ(b.scouting, 0.0f);
  EXPECT_FLOAT_EQ(b.harassment, 0.0f);
  EXPECT_TRUE(b.name.Equals(Z_String("Ben")));
  EXPECT_TRUE(b.fileName.IsEmpty());
  // These are Ben's values after clamping, so Cid shares profile 1.
  const float same[4] = {1.0f, 0.0f, 0.0f, 0.0f};
  EXPECT_EQ(list.FindOrAddProfile(Z_String("Cid"), 3, same, true, false), 1u);
  // Difficulty -4 clamps to 0, which differs from Ben's 3, so a new profile is added.
  EXPECT_EQ(list.FindOrAddProfile(Z_String("Dan"), -4, same, true, false), 2u);
  EXPECT_EQ(list.GetProfile(2)->difficulty, 0);
  EXPECT_EQ(list.Count(), 3u);
}

}  // namespace
