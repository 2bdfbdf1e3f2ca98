// The hint panel built from the demo content's definition 60 over a small
// database of hint styles and kinds: rows filling and queueing, the oldest
// row making way, the queue's limit, rows sliding up and fading, the first
// row under the players panel, joined texts and the durations of the tables.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "database/Database.h"
#include "foundation/Z_String.h"
#include "hud/HintPanel.h"
#include "hud/InGameInterface.h"
#include "platform/BaseFolder.h"
#include "platform/GfxRecordingSystem.h"
#include "render/Z_Rasterizer.h"
#include "tests/ui/DemoGalleryCaches.h"
#include "tools/kit/KitDatabase.h"
#include "ui/UIImage.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace {

// The service lambdas in SetUp capture nothing, so the values they hand the panel live out here.
// SetUp puts them back to these same defaults, since a test may change any of them.
uint32_t gHintNow = 1000;
int32_t gHintGameType = 0;
float gHintPlayersBottom = 0.2f;

std::u16string LabelText(const UILabel* label) {
  return std::u16string(label->text.GetWide(), size_t(label->text.GetLength()));
}

// The database is written and loaded once for the suite and only read by the tests, while the
// rasterizer, caches, screen stack and panel are built afresh for each test. Tests drive time
// through At() and never sleep, so every duration below is exact to the millisecond.
class HintPanelTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // Styles 0..2 and kinds 0..2 and 5: style 0 shows 6 s, style 1 gives no
    // duration; kind 1 takes its style's look, kind 2 its own text, kind 5
    // falls on style 1's "no duration".
    kit::KitDatabase db;
    // A record's number is its position, so the order of these calls decides which style is 0, 1
    // and 2.
    const auto style = [&db](int32_t image, float seconds, int32_t text) {
      auto& s = db.Add<151>();
      s.value1 = DatabaseValue::FromInt(image);
      s.value2 = DatabaseValue::FromFloat(seconds);
      s.value6 = DatabaseValue::FromInt(text);
    };
    style(261, 6.0f, -1);
    style(236, -1.0f, -1);
    style(236, 5.0f, -1);
    // A -1 image or duration leaves that part to the style named by styleIndex: kind 1 ends up
    // with style 0's image 261 and 6 s.
    const auto kind = [&db](int32_t styleIndex, int32_t image, float seconds, int32_t text) {
      auto& k = db.Add<152>();
      k.value1 = DatabaseValue::FromInt(styleIndex);
      k.value2 = DatabaseValue::FromInt(image);
      k.value3 = DatabaseValue::FromFloat(seconds);
      k.value7 = DatabaseValue::FromInt(text);
    };
    kind(0, -1, -1.0f, -1);
    kind(0, -1, -1.0f, 1201);
    kind(0, 236, 4.0f, 1202);
    // Two absent records hold the numbers 3 and 4, so the next kind added becomes 5.
    db.AddAbsent<152>();
    db.AddAbsent<152>();
    kind(1, -1, -1.0f, -1);
    // The game's notices: 18 a player left, 21/22 the countdown's start by
    // side, 24 its reminder.
    while (db.RecordCount(152) < 18) db.AddAbsent<152>();
    // The loop has filled the table up to 18 records, so this one gets number 18. The absent
    // records after it keep 21, 22 and 24 in place the same way; adding or removing one shifts
    // every later kind.
    kind(0, -1, -1.0f, 1218);
    db.AddAbsent<152>(), db.AddAbsent<152>();
    kind(0, -1, -1.0f, 1221);
    kind(0, -1, -1.0f, 1222);
    db.AddAbsent<152>();
    kind(0, -1, -1.0f, 1224);
    char name[] = "/tmp/vorns-hints-XXXXXX";
    // mkdtemp writes the unique name over the X's, so the template has to be a writable array and
    // not a pointer to a literal.
    folder_ = mkdtemp(name);
    std::string error;
    ASSERT_TRUE(db.Write(folder_ + "/Database", error)) << error;
    // The database is loaded by a relative path, so the base folder has to be set first.
    platform::SetBaseFolder(folder_ + "/");
    ASSERT_TRUE(LoadDatabase(Z_String(u"Database\\Vorns.qdb")));
  }
  static void TearDownTestSuite() {
    ClearDatabase();
    platform::SetBaseFolder("");
    std::filesystem::remove_all(folder_);
  }
  void SetUp() override {
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    std::string error;
    ASSERT_TRUE(caches_.Open(error)) << error;
    UIManager::InitScreenStack();
    gHintNow = 1000, gHintGameType = 0, gHintPlayersBottom = 0.2f;
    // Starts from empty services so that nothing set by an earlier test remains; a test that needs
    // more, such as playerSide, adds it itself.
    HintPanel::services = {};
    HintPanel::services.tickCount = [] { return gHintNow; };
    HintPanel::services.gameType = [] { return gHintGameType; };
    HintPanel::services.playersPanelBottom = [](float& y) {
      y = gHintPlayersBottom;
      return true;
    };
    panel_ = new HintPanel;
    ASSERT_TRUE(panel_->Create(HintPanel::kDefinition));
    ASSERT_EQ(HintPanel::Current(), panel_);
    panel_->TimedUpdate(gHintNow);
  }
  // Takes things down in the reverse order of SetUp: the panel goes while the screen stack, caches
  // and rasterizer still exist.
  void TearDown() override {
    panel_->Release();
    delete panel_;
    EXPECT_EQ(HintPanel::Current(), nullptr);
    HintPanel::services = {};
    UIManager::ShutdownScreenStack();
    caches_.Close();
    Z_Rasterizer::Kill();
  }
  // Moves the service clock and the update's own time together. If only one moved, a notice posted
  // afterwards would be timed against a different clock from the one that ends it.
  void At(uint32_t now) {
    gHintNow = now;
    panel_->TimedUpdate(now);
  }
  // Adds up the used flags, so it counts rows only as long as a flag is 0 or 1.
  int32_t UsedRows() const {
    int32_t n = 0;
    for (const auto& r : panel_->rows) n += r.used;
    return n;
  }
  int32_t UsedQueued() const {
    int32_t n = 0;
    for (const auto& q : panel_->queued) n += q.used;
    return n;
  }
  // Null when the control is absent or is not a label.
  UILabel* Label(int32_t row) { return dynamic_cast<UILabel*>(panel_->GetControlById(HintPanel::kFirstLabel + row)); }
  UIImage* Image(int32_t row) { return dynamic_cast<UIImage*>(panel_->GetControlById(HintPanel::kFirstImage + row)); }

  static std::string folder_;
  int window_ = 0;
  DemoGalleryCaches caches_;
  HintPanel* panel_ = nullptr;
};
std::string HintPanelTest::folder_;

TEST_F(HintPanelTest, EightNoticesInOneFrameQueueTheEighthAndTheOldestRowMakesWay) {
  ASSERT_EQ(panel_->Capacity(), 7);
  for (int32_t i = 0; i < 8; ++i) panel_->PostMessage(u"notice " + std::u16string(1, char16_t(u'0' + i)));
  EXPECT_EQ(UsedRows(), 7);
  EXPECT_EQ(UsedQueued(), 1);
  // Posted and shortened at the same tick: 0 ms shown plus the 50 ms fade.
  EXPECT_EQ(panel_->rows[0].duration, 50u) << "row 0 is told to end now";
  EXPECT_EQ(panel_->rows[1].duration, 6000u);
  At(1025);
  auto* first = Label(0);
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->hidden);
  // The top byte of argb is the alpha; at 1025 the row is halfway through its 50 ms.
  EXPECT_LT(first->textColor.argb >> 24, 0xFFu) << "row 0 fades";
  At(1050);
  EXPECT_EQ(UsedRows(), 7) << "not past its 50 ms yet";
  // A row ends only once its time is exceeded: 1050 - 1000 is exactly 50 and stays, 51 goes.
  At(1051);
  EXPECT_EQ(UsedRows(), 7);
  EXPECT_EQ(UsedQueued(), 0);
  EXPECT_EQ(panel_->rows[6].text, u"notice 7") << "the queued notice enters at the bottom";
  EXPECT_EQ(panel_->rows[6].start, 1051u);
  EXPECT_EQ(panel_->rows[0].text, u"notice 1");
  EXPECT_EQ(LabelText(Label(6)), u"notice 7");
  // Four wait at most: the queue fills and a fifth is dropped; each post
  // shortens the next oldest row not already ending.
  for (int32_t i = 0; i < 5; ++i) panel_->PostMessage(u"late " + std::u16string(1, char16_t(u'a' + i)));
  // The fifth post is dropped but still shortens a row, which is why five rows, not four, are
  // ending below.
  EXPECT_EQ(UsedQueued(), 4);
  EXPECT_EQ(panel_->queued[3].text, u"late d");
  // Shown 51 ms so far: each ends 50 ms from now.
  for (int32_t r = 0; r < 5; ++r) EXPECT_EQ(panel_->rows[r].duration, 101u) << r;
  EXPECT_EQ(panel_->rows[5].duration, 6000u);
}

TEST_F(HintPanelTest, ARowEndingMidListLetsTheRowsBelowSlideUpAtFourPitchesASecond) {
  for (int32_t i = 0; i < 3; ++i) panel_->PostMessage(u"row");
  const float pitch = panel_->Pitch(), base = panel_->baseY;
  At(1000);
  panel_->rows[1].duration = 100;
  // The row started at 1000, so 1101 is the first tick past its 100 ms. The step since the last
  // update is 101 ms, and 0.101 s at four pitches a second is 0.404 of a pitch.
  At(1101);
  ASSERT_EQ(UsedRows(), 2);
  // The former third row keeps its place and moves up from there.
  EXPECT_NEAR(panel_->rows[1].y, base + 2.0f * pitch - 0.404f * pitch, 1e-5f);
  EXPECT_NEAR(Image(1)->position.y, panel_->rows[1].y, 1e-5f);
  At(1201);
  EXPECT_NEAR(panel_->rows[1].y, base + 2.0f * pitch - 0.804f * pitch, 1e-5f);
  // Another 199 ms would bring the slide to 1.6 pitches, but only one row was freed, so it stops
  // after one.
  At(1400);
  EXPECT_FLOAT_EQ(panel_->rows[1].y, base + pitch) << "never past its place";
  EXPECT_FLOAT_EQ(panel_->rows[0].y, base);
}

TEST_F(HintPanelTest, InGameTypeThreeTheFirstRowStartsBelowThePlayersPanel) {
  gHintGameType = 3;
  At(1000);
  EXPECT_FLOAT_EQ(panel_->baseY, 0.2f + HintPanel::kGap);
  panel_->PostEvent(1);
  At(1010);
  EXPECT_FLOAT_EQ(panel_->rows[0].y, 0.2f + HintPanel::kGap);
  EXPECT_FLOAT_EQ(Image(0)->position.y, 0.2f + HintPanel::kGap);
  // No room at all below: every notice waits.
  gHintPlayersBottom = 0.995f;
  // The new bottom edge reaches the panel only through an update, so this has to come before
  // Capacity() is read.
  At(1020);
  EXPECT_EQ(panel_->Capacity(), 0);
  for (int32_t i = 0; i < 5; ++i) panel_->PostEvent(1);
  EXPECT_EQ(UsedQueued(), 4);
  // The row already showing is kept although the capacity is now 0; the limit holds back new
  // notices only.
  EXPECT_EQ(UsedRows(), 1);
}

TEST_F(HintPanelTest, KindsAndStylesGiveTheLookAndTextsAreJoined) {
  panel_->PostEventWithText(2, u"Hold the ford");
  panel_->PostEventWithText(2, u"Scout %s the hills");
  panel_->PostEvent(1);
  panel_->PostStyled(1300, 2, -1);
  // Kind 5 and its style 1 both give -1, which becomes 0 ms, so the row is already over at 1001.
  panel_->PostEvent(5);
  At(1001);
  EXPECT_EQ(panel_->rows[0].text, u"Hold the ford complete.");
  EXPECT_EQ(panel_->rows[1].text, u"Scout %s the hills complete.") << "a text is never a format";
  EXPECT_EQ(LabelText(Label(1)), u"Scout %s the hills complete.");
  // Kind 2 has its own image and 4 s, which win over style 0's 261 and 6 s.
  EXPECT_EQ(panel_->rows[0].image, 236);
  EXPECT_EQ(panel_->rows[0].duration, 4000u);
  EXPECT_EQ(panel_->rows[2].textId, 1201) << "kind 1's own text";
  EXPECT_EQ(panel_->rows[2].image, 261) << "the style's image";
  EXPECT_EQ(panel_->rows[2].duration, 6000u) << "the style's duration";
  EXPECT_EQ(LabelText(Label(2)), u"New objective.");
  EXPECT_EQ(panel_->rows[3].image, 236);
  EXPECT_EQ(panel_->rows[3].duration, 5000u);
  EXPECT_EQ(UsedRows(), 4) << "a kind whose style gives no duration ends on the next update";
  // A kind without a record, or a type without one, shows nothing to trust.
  panel_->PostTypeHint(HintPanel::kUnit, 12);
  panel_->PostTypeHint(HintPanel::kUnit, -1);
  EXPECT_EQ(UsedRows(), 4);
}

TEST_F(HintPanelTest, AKindsRowsEndOnRequest) {
  panel_->PostEvent(1);
  panel_->PostEvent(2);
  EXPECT_TRUE(panel_->IsKindShowing(1));
  EXPECT_FALSE(panel_->IsKindShowing(72));
  At(2000);
  panel_->EndKind(1);
  // At 2000 the row had been shown 1000 ms, so it now ends after 1050, and 2051 is the first tick
  // past that. Kind 2's row has 4000 ms and is untouched.
  At(2051);
  EXPECT_FALSE(panel_->IsKindShowing(1));
  EXPECT_TRUE(panel_->IsKindShowing(2));
}

TEST_F(HintPanelTest, TheGamesNoticesShowAsRows) {
  // Player 3 is on side 2 and everyone else on side 1, so the two countdown calls below pick
  // different texts, 1221 and 1222.
  HintPanel::services.playerSide = [](int32_t player) { return player == 3 ? 2 : 1; };
  InGameInterface::ShowNotice(18, u"Rider");
  InGameInterface::ShowCountdownStart(0);
  InGameInterface::ShowCountdownStart(3);
  InGameInterface::ShowCountdownReminder(45);
  At(1001);
  EXPECT_EQ(panel_->rows[0].text, u"Rider has left the game.");
  EXPECT_EQ(panel_->rows[1].textId, 1221) << "the local side's countdown";
  EXPECT_EQ(panel_->rows[2].textId, 1222);
  EXPECT_EQ(panel_->rows[3].text, u"45 seconds left.");
  EXPECT_EQ(LabelText(Label(2)), u"A key-building countdown has started.");
  EXPECT_EQ(InGameInterface::lastNotice, 18) << "the trace keeps the last";
  EXPECT_EQ(InGameInterface::countdownReminderSeconds, 45);
}

// Negative and non-finite seconds give 0, while a finite value too large for 32 bits is capped:
// 1e10 s would be 1e13 ms. The last case just fits below 4294967295, and its product has no exact
// float, so the multiplication must be done in a wider type.
TEST(HintDurations, TheTablesSecondsBecomeWholeMilliseconds) {
  const std::pair<float, uint32_t> kCases[] = {{2.5f, 2500u},
                                               {0.0f, 0u},
                                               {-1.0f, 0u},
                                               {-7.5f, 0u},
                                               {std::numeric_limits<float>::quiet_NaN(), 0u},
                                               {std::numeric_limits<float>::infinity(), 0u},
                                               {1e10f, 0xFFFFFFFFu},
                                               {4294967.0f, 4294967000u}};
  for (const auto& [seconds, ms] : kCases) EXPECT_EQ(HintDurationMs(seconds), ms) << seconds;
}

}  // namespace
