// The front end's shared looks: the highlight pulse on an injected clock,
// the player colours from the database, the option looks, the screens' own
// texts, the backdrop's lightning and the front-end cursor.
#include <gtest/gtest.h>

#include <vector>

#include "database/Database.h"
#include "foundation/Z_String.h"
#include "frontend/BackdropScreen.h"
#include "frontend/FrontEndCursor.h"
#include "frontend/FrontEndLooks.h"
#include "frontend/ScreenManager.h"
#include "platform/Clock.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitCursor.h"
#include "tools/kit/KitDatabase.h"
#include "ui/UIButton.h"
#include "ui/UICursorSprite.h"
#include "ui/UIDropDownList.h"
#include "ui/UIManager.h"

namespace {

// The pulse test's clock: time stands still until the test assigns gNow, so a colour can be
// checked at an exact millisecond.
uint32_t gNow = 0;
uint32_t Now() { return gNow; }

// Gets one entry per lightning strike. The lightning test compares the size before and after an
// Update, so the stored value and any older entries do not matter.
std::vector<uint32_t> gStrikes;

using FrontEndLooksTest = FrontEndFixture;

TEST(HighlightPulse, RedWhiteRedEachSecondAndRedAfterAPause) {
  FrontEndLooks::clock = &Now;
  gNow = 0xFFFFFE00u;  // the tick count wraps during the pulse
  FrontEndLooks::RestartHighlightPulse();
  struct Step {
    uint32_t after;  // ms since the first pulse
    uint32_t argb;
  };
  // The order matters, as the pulse keeps its cycle between calls. 6500 is red because the last
  // colour was asked for at 1500; by the one-second cycle alone it would be half way and white.
  // 7000 is then 500 ms into the cycle begun at 6500.
  const Step steps[] = {
      {0, 0xFFFF0000u},     // red at the start
      {500, 0xFFFFFFFFu},   // white half way
      {999, 0xFFFF0000u},   // nearly red again (sin of almost pi, truncated)
      {1000, 0xFFFF0000u},  // a new cycle
      {1500, 0xFFFFFFFFu},
      {6500, 0xFFFF0000u},  // five seconds unseen: red, not a mid-cycle colour
      {7000, 0xFFFFFFFFu},
  };
  // 0xFFFFFE00 is 512 ms short of the wrap: 500 is still before it, while 999 gives a tick of 487.
  // The elapsed time must therefore be an unsigned difference.
  const uint32_t start = gNow;
  for (const Step& s : steps) {
    gNow = start + s.after;
    EXPECT_EQ(FrontEndLooks::HighlightPulseColor().argb, s.argb) << s.after;
  }
  // A quarter in: red with green and blue half way up (sin 45 degrees).
  gNow = start + 7250;
  // This is 750 ms into the cycle begun at 6500: 255 times the sine of 135 degrees, the same as
  // that of 45, is 180.3. The tolerance of 1 leaves the rounding open.
  const Z_Color quarter = FrontEndLooks::HighlightPulseColor();
  EXPECT_EQ(quarter.Red(), 255);
  EXPECT_NEAR(quarter.Green(), 180, 1);
  EXPECT_EQ(quarter.Green(), quarter.Blue());
  // A restart begins a new cycle at the next pulse.
  gNow = start + 7600;
  FrontEndLooks::RestartHighlightPulse();
  // The cycle starts with the first colour asked for after the restart, not with the restart
  // itself. Counted from the restart, 100 ms would already give green and blue of about 78.
  gNow += 100;
  EXPECT_EQ(FrontEndLooks::HighlightPulseColor().argb, 0xFFFF0000u);
  // The clock is static, so the real one is put back for the tests that run afterwards.
  FrontEndLooks::clock = &platform::TickCountMs;
}

TEST(PlayerColors, FirstEightRecordsAndTransparentBlackElsewhere) {
  kit::KitDatabase db;
  // Red, green and blue go into separate values: 0xC81E1E becomes 200, 30 and 30.
  for (uint32_t rgb : {0xC81E1Eu, 0x1E50C8u}) {
    auto& c = db.Add<20>();
    c.value1 = DatabaseValue::FromInt(int32_t(rgb >> 16));
    c.value2 = DatabaseValue::FromInt(int32_t(rgb >> 8 & 0xFF));
    c.value3 = DatabaseValue::FromInt(int32_t(rgb & 0xFF));
  }
  // The absent record still takes index 2, so the one added after it is player 3. That one sets
  // red alone, and its untouched green and blue must count as 0.
  db.AddAbsent<20>();
  db.Add<20>().value1 = DatabaseValue::FromInt(255);
  const std::vector<uint8_t> bytes = db.TableBytes(20);
  ASSERT_TRUE(Database::Instance().ReadTable(20, bytes.data(), bytes.size()));
  // The colour table is built once and kept, so one built before these records were read has to be
  // dropped first.
  FrontEndLooks::ResetPlayerColorTable();
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(0).argb, 0xFFC81E1Eu);
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(1).argb, 0xFF1E50C8u);
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(2).argb, 0u) << "an absent record";
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(3).argb, 0xFFFF0000u);
  for (uint32_t i = 4; i < 8; ++i) EXPECT_EQ(FrontEndLooks::GetPlayerColor(i).argb, 0u) << "fewer than eight: " << i;
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(8).argb, 0u);
  // As an unsigned index, -1 is 4294967295 and must fail the range check like 8 does, not reach a
  // record.
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(uint32_t(-1)).argb, 0u);
  // Built once: the records changing later change nothing.
  Database::Instance().Clear();
  EXPECT_EQ(FrontEndLooks::GetPlayerColor(0).argb, 0xFFC81E1Eu);
  // Drops the kept colours, which would otherwise outlive this test's database.
  FrontEndLooks::ResetPlayerColorTable();
}

TEST_F(FrontEndLooksTest, OptionLooksAndScreenTexts) {
  UIScreen* menu = ScreenManager::GetScreen(7);
  ASSERT_NE(menu, nullptr);
  Z_String text;
  FrontEndLooks::GetScreenText(menu, 1, text);
  EXPECT_EQ(std::u16string(text.GetWide()), u"Vorns");
  // The string still holds "Vorns" here, so an unknown id has to clear it and not just leave it
  // alone.
  FrontEndLooks::GetScreenText(menu, 777, text);
  EXPECT_TRUE(text.IsEmpty());
  FrontEndLooks::GetScreenText(ScreenManager::PeekScreen(8), 1, text);  // not built: no table
  EXPECT_TRUE(text.IsEmpty());
  FrontEndLooks::GetScreenText(nullptr, 1, text);
  EXPECT_TRUE(text.IsEmpty());

  UIDropDownList list;
  FrontEndLooks::DisableOptionControl(&list);
  EXPECT_TRUE(list.disabled);
  EXPECT_EQ(list.partAnimationIndexes[UIDropDownList::kButton], FrontEndLooks::kDisabledLook);
  // A disabled list looks the same pressed or not; enabling it gives the pressed part the
  // highlight look.
  EXPECT_EQ(list.partAnimationIndexes[UIDropDownList::kButtonPressed], FrontEndLooks::kDisabledLook);
  FrontEndLooks::EnableOptionControl(&list);
  EXPECT_FALSE(list.disabled);
  EXPECT_EQ(list.partAnimationIndexes[UIDropDownList::kButton], FrontEndLooks::kEnabledLook);
  EXPECT_EQ(list.partAnimationIndexes[UIDropDownList::kButtonPressed], FrontEndLooks::kEnabledHighlightLook);
  UIButton button;
  FrontEndLooks::EnableOptionControl(&button);
  // The same call serves both kinds of control: a button takes the looks as its image and hover
  // image, a list as part animation indexes.
  EXPECT_EQ(button.imageIndex, FrontEndLooks::kEnabledLook);
  EXPECT_EQ(button.hoverImage, FrontEndLooks::kEnabledHighlightLook);
  list.ReleaseResources();
  button.ReleaseResources();
  // Null controls are accepted; getting past these calls is the whole check.
  FrontEndLooks::EnableOptionControl(nullptr);
  FrontEndLooks::DisableOptionControl(nullptr);
  FrontEndLooks::PulseHighlight(nullptr);
}

TEST_F(FrontEndLooksTest, LightningFirstAfterSixAndAHalfSecondsThenEveryFiveToSeventeen) {
  BackdropScreen::lightningHook = [] { gStrikes.push_back(0); };
  BackdropScreen& backdrop = BackdropScreen::Instance();
  ASSERT_TRUE(ScreenManager::GetScreen(27)->IsCreated());
  // One count per purpose, with the general generator in the extra last slot. They are compared
  // after the run: the lightning's random gaps must not draw from the synchronised generators.
  uint32_t draws[SynchronisedRandoms::kPurposeCount + 1];
  for (int i = 0; i < SynchronisedRandoms::kPurposeCount; ++i) draws[i] = SynchronisedRandoms::PurposeAt(i)->DrawCount();
  draws[SynchronisedRandoms::kPurposeCount] = SynchronisedRandoms::General().DrawCount();

  // An hour of frames 10 ms apart, on a tick count that wraps on the way.
  const uint32_t start = 0xFFFF0000u;
  // Holds times since the start, not tick counts, so the gaps below need no care for the wrap,
  // which comes 65536 ms in.
  std::vector<uint32_t> times;
  for (uint32_t t = 0; t <= 3600000; t += 10) {
    const size_t before = gStrikes.size();
    backdrop.Update(start + t);
    if (gStrikes.size() != before) times.push_back(t);
  }
  // Even with gaps of 17000 ms throughout, the hour would hold 212 strikes: the first at 6510,
  // then 3593490 / 17000 = 211 more.
  ASSERT_GT(times.size(), 200u);
  // The frame at exactly 6500 ms does not strike yet; the wait has to be exceeded.
  EXPECT_EQ(times[0], 6510u) << "just after 6500 ms";
  uint32_t shortest = ~0u, longest = 0;
  for (size_t i = 1; i < times.size(); ++i) {
    const uint32_t gap = times[i] - times[i - 1];
    shortest = gap < shortest ? gap : shortest;
    longest = gap > longest ? gap : longest;
  }
  EXPECT_GE(shortest, 5000u);
  EXPECT_LE(longest, 17009u);  // 16999 at most, to the next frame
  EXPECT_LT(shortest, 6000u) << "the gaps spread over the range";
  EXPECT_GT(longest, 16000u);
  for (int i = 0; i < SynchronisedRandoms::kPurposeCount; ++i)
    EXPECT_EQ(SynchronisedRandoms::PurposeAt(i)->DrawCount(), draws[i]) << i;
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), draws[SynchronisedRandoms::kPurposeCount]);
  BackdropScreen::lightningHook = nullptr;
}

TEST_F(FrontEndLooksTest, HiddenCursorNeitherMovesNorDraws) {
  ASSERT_TRUE(FrontEndCursor::Create());
  // The second call adds no use of the cursor, so the single Release below brings the count to 0.
  ASSERT_TRUE(FrontEndCursor::Create()) << "a second create keeps the first";
  EXPECT_EQ(CursorCache::Instance().UseCount(kit::kDemoFrontEndCursor), 1u);
  // Without the mouse seen the pointer stands at 0,0, its click point there.
  FrontEndCursor::Update(100);
  EXPECT_FLOAT_EQ(FrontEndCursor::Sprite().x, 0.0f);
  // Counted from what is queued already, so the checks see just what Draw adds.
  const uint32_t queued = UIManager::QueuedItemCount();
  FrontEndCursor::Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), queued + 1);
  EXPECT_FLOAT_EQ(FrontEndCursor::Sprite().sprite.z, 0.0f) << "in front of everything";

  FrontEndCursor::SetHidden(true);
  // Taken after hiding and before the Update, so an equal value afterwards means that Update left
  // the sprite alone.
  const float x = FrontEndCursor::Sprite().sprite.x;
  FrontEndCursor::Update(200);
  FrontEndCursor::Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), queued + 1);
  EXPECT_EQ(FrontEndCursor::Sprite().sprite.x, x);
  FrontEndCursor::SetHidden(false);
  // Empties the queue of the cursor drawn above; the count of 0 at the end relies on this.
  UIManager::FlushQuadBatch(false);

  FrontEndCursor::Release();
  EXPECT_FALSE(FrontEndCursor::IsCreated());
  EXPECT_EQ(CursorCache::Instance().UseCount(kit::kDemoFrontEndCursor), 0u);
  // Drawing without a cursor is allowed and queues nothing.
  FrontEndCursor::Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 0u);
}

}  // namespace
