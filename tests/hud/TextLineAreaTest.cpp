// The battle's text line areas on a fake clock, with texts measured at a
// fixed width per character: a full area drops its oldest line, auto-clear
// shortens the hold, wrapping at spaces, the slide after a line expires, the
// box that fades with a single line, and times near the tick count's wrap.
#include <gtest/gtest.h>

#include <string>

#include "hud/TextLineArea.h"

namespace {

uint32_t gLineNow = 0;
uint32_t LineNow() { return gLineNow; }
// 0.01 of the screen's width per character.
float Measure(const std::u16string& text, uint32_t, float) { return 0.01f * static_cast<float>(text.size()); }

class TextLineAreaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TextLineArea::tickHook = &LineNow;
    TextLineArea::measureHook = &Measure;
    gLineNow = 1000;
    TextLineArea::SetUpLevelAreas();
  }
  void TearDown() override { TextLineArea::ResetLevelAreas(); }
  static TextLineArea& Messages() { return TextLineArea::Area(TextLineArea::kMessages); }
};

TEST_F(TextLineAreaTest, TheLevelAreasAndAThirteenthMessageDropsTheFirst) {
  EXPECT_EQ(TextLineArea::Area(TextLineArea::kTitle).LineCount(), 3);
  EXPECT_EQ(TextLineArea::Area(TextLineArea::kCinematicUpper).LineCount(), 3);
  ASSERT_EQ(Messages().LineCount(), 12);
  for (int i = 1; i <= 13; ++i) Messages().AddMessage(u"m" + std::u16string(1, char16_t(u'a' + i)), Z_Color(1.0f, 0, 0));
  ASSERT_EQ(Messages().ShownCount(), 12u);
  EXPECT_EQ(Messages().ShownText(0), u"mc");
  EXPECT_EQ(Messages().ShownText(11), u"mn");
  // Outside a battle nothing is taken.
  TextLineArea::ResetLevelAreas();
  Messages().AddMessage(u"late", Z_Color(1.0f, 0, 0));
  EXPECT_EQ(Messages().ShownCount(), 0u);
}

// The mission script's Setup writes to the areas before the interface sets
// them up: that set-up keeps the script's line and its settings, and a new
// level's set-up after the unload starts them empty.
TEST_F(TextLineAreaTest, TheInterfacesSetUpKeepsWhatTheScriptsSetupWrote) {
  TextLineArea::ResetLevelAreas();
  TextLineArea::EnsureLevelAreas();  // before Setup
  TextLineArea& title = TextLineArea::Area(TextLineArea::kTitle);
  title.SetAutoClear(true);
  Messages().AddMessage(u"hold the valley", Z_Color(1.0f, 0, 0));
  TextLineArea::EnsureLevelAreas();  // the interface's own set-up
  ASSERT_EQ(Messages().ShownCount(), 1u);
  EXPECT_EQ(Messages().ShownText(0), u"hold the valley");
  title.AddTimedText(u"one", 5000);
  title.AddTimedText(u"two", 5000);
  EXPECT_EQ(title.ShownCount(), 1u) << "the script's auto-clear stays";
  TextLineArea::ResetLevelAreas();
  TextLineArea::EnsureLevelAreas();
  EXPECT_TRUE(Messages().IsActive());
  EXPECT_EQ(Messages().ShownCount(), 0u);
  EXPECT_EQ(Messages().LineCount(), 12);
}

TEST_F(TextLineAreaTest, AutoClearShortensTheHoldByTheFadeOutAndATenthOfASecond) {
  TextLineArea& title = TextLineArea::Area(TextLineArea::kTitle);
  title.SetAutoClear(true);
  title.SetFade(200, 200);
  struct Case {
    int32_t hold;
    uint32_t held;
  } cases[] = {{5000, 4700}, {300, 0}, {250, 250}, {-40, 0}};
  for (const Case& c : cases) {
    title.AddTimedText(u"line", c.hold);
    ASSERT_EQ(title.ShownCount(), 1u) << "auto-clear keeps only the newest";
    EXPECT_EQ(title.ShownHold(0), c.held) << c.hold;
  }
  // Negative fades count as 0: the line ends with its hold.
  title.SetAutoClear(false);
  title.SetFade(-5, -5);
  title.AddTimedText(u"line", 1000);
  EXPECT_EQ(title.ShownEnd(title.ShownCount() - 1), gLineNow + 1000);
}

TEST_F(TextLineAreaTest, LongTextsWrapAtSpacesAndOneLongWordStaysWhole) {
  // The messages area is 0.99375 wide: 99 characters fit.
  const std::u16string word(150, u'w');
  Messages().AddMessage(word, Z_Color(1.0f, 1.0f, 1.0f));
  ASSERT_EQ(Messages().ShownCount(), 1u);
  EXPECT_EQ(Messages().ShownText(0), word);
  Messages().Clear();
  const std::u16string a(60, u'a'), b(60, u'b'), c(10, u'c');
  Messages().AddMessage(a + u" " + b + u" " + c, Z_Color(1.0f, 1.0f, 1.0f));
  ASSERT_EQ(Messages().ShownCount(), 2u);
  EXPECT_EQ(Messages().ShownText(0), a);
  EXPECT_EQ(Messages().ShownText(1), b + u" " + c);
}

TEST_F(TextLineAreaTest, AfterTheTopLineExpiresTheOthersSlideUpOverFiveFrames) {
  TextLineArea& title = TextLineArea::Area(TextLineArea::kTitle);
  title.SetFade(0, 0);
  title.AddTimedText(u"first", 100);
  gLineNow += 50;
  title.AddTimedText(u"second", 1000);
  title.Draw();
  EXPECT_FLOAT_EQ(title.LastFirstLineY(), 0.01666f);
  gLineNow += 60;  // the first line's end has passed
  const float pitch = 0.00166f + 0.027f;
  const float offsets[] = {0.8f, 0.6f, 0.4f, 0.2f, 0.0f, 0.0f};
  for (float offset : offsets) {
    title.Draw();
    EXPECT_NEAR(title.LastFirstLineY(), 0.01666f + offset * pitch, 1e-5f);
  }
  ASSERT_EQ(title.ShownCount(), 1u);
  EXPECT_EQ(title.ShownText(0), u"second");
}

TEST_F(TextLineAreaTest, ASingleLinesBoxFadesWithItAcrossTheTickCountsWrap) {
  TextLineArea& upper = TextLineArea::Area(TextLineArea::kCinematicUpper);
  upper.SetFade(200, 200);
  gLineNow = 0xFFFFFF00u;  // 256 ms before the count wraps
  upper.AddTimedText(u"wrap", 1000);
  gLineNow += 100;  // half way through the fade in
  upper.Draw();
  EXPECT_NEAR(upper.LastBoxAlpha(), 0.35f * 0.5f, 1e-4f);
  gLineNow += 600;  // past the wrap, held
  upper.Draw();
  EXPECT_NEAR(upper.LastBoxAlpha(), 0.35f, 1e-4f);
  upper.AddTimedText(u"two", 1000);
  gLineNow += 1;
  upper.Draw();
  EXPECT_NEAR(upper.LastBoxAlpha(), 0.35f, 1e-4f) << "two lines: the box stays whole";
  gLineNow += 1500;  // both ended
  upper.Draw();
  EXPECT_EQ(upper.ShownCount(), 0u);
  EXPECT_EQ(upper.LastBoxAlpha(), 0.0f);
}

}  // namespace
