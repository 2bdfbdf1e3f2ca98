// Lists on a kit-made screen drawn on the GL device (headless llvmpipe) and
// driven by synthetic SDL events through the window's message loop and the
// input layer: a fifty-row list scrolled by the wheel and by its thumb shows
// the rows it should, and an open drop-down of a nearer layer covers the
// list under it and takes the clicks on that list's area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/KitScreenGL.h"
#include "tests/ui/KitScreenCaches.h"
#include "tests/ui/ScreenBuilder.h"
#include "tools/kit/KitAnimation.h"
#include "ui/UIDropDownList.h"
#include "ui/UIDropDownListDescriptor.h"
#include "ui/UITextList.h"
#include "ui/UITextListDescriptor.h"

namespace {

constexpr int kSize = KitScreenGL::kSize;
constexpr int32_t kPart = int32_t(kit::kDemoListPartAnimations);

void KitBars(UITextListDescriptor& d, float thickness) {
  for (UIScrollBarDescriptor* bar : {&d.verticalBar, &d.horizontalBar}) {
    bar->arrowLength = bar->thumbLength = bar->thickness = thickness;
    bar->snapToStep = 0;
    for (int32_t p = 0; p < 7; ++p) bar->partAnimations[p] = kPart + kit::kDemoScrollBarCells + p;
  }
  d.horizontalBar.vertical = 0;
  d.backgroundImage = kPart + kit::kDemoListBackgroundCell;
  d.selectionImage = kPart + kit::kDemoSelectionBarCell;
  d.fontIndex = 0;
  d.textHeight = 17.0f / kSize;
  d.rowHeight = 0.1f;
}

// The scrolling list (id 20, layer 1): 90 x 80 pixels at (20, 20), rows 20
// pixels apart, a 10-pixel bar. The drop-down (id 30, layer 0) has its box
// at (110, 20), 80 x 20, and opens its two lines (to y 80) over the list
// under it (id 40, layer 1, red, at (110, 50), its rows from y 70 on).
ScreenBuilder ListScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& list = b.Add<UITextListDescriptor>(4, 20, 20, 1);
  KitBars(list, 0.05f);
  UITextListKey white = ScreenBuilder::Key<UITextListKey>(0.0f, 0.1f, 0.1f, 0.45f, 0.4f, 0xFFFFFFFFu);
  white.colors[0] = Z_Color(0xFFFFFFFFu);
  ScreenBuilder::SetKeys(list, {white});

  auto& under = b.Add<UITextListDescriptor>(4, 40, 40, 1);
  KitBars(under, 0.05f);
  under.backgroundImage = -1;
  under.marginY = 0.1f;
  for (uint32_t id : {7u, 10u}) under.itemTextIds.AddTail(id);
  UITextListKey red = ScreenBuilder::Key<UITextListKey>(0.0f, 0.55f, 0.25f, 0.4f, 0.5f, 0xFFFF0000u);
  ScreenBuilder::SetKeys(under, {red});

  auto& drop = b.Add<UIDropDownListDescriptor>(6, 30, 30, 0);
  KitBars(drop, 0.05f);
  for (uint32_t id : {7u, 10u}) drop.itemTextIds.AddTail(id);
  drop.listHeight = 0.3f;
  drop.buttonWidth = drop.buttonHeight = 0.1f;
  drop.images[0] = kPart + kit::kDemoDropDownBoxCell;
  drop.images[1] = kPart + kit::kDemoDropDownButtonCell;
  drop.images[2] = kPart + kit::kDemoDropDownButtonHeldCell;
  drop.fontIndex = 0;
  drop.textHeight = 17.0f / kSize;
  UIDropDownListKey box = ScreenBuilder::Key<UIDropDownListKey>(0.0f, 0.55f, 0.1f, 0.4f, 0.1f, 0xFFFFFFFFu);
  box.colors[0] = box.colors[4] = Z_Color(0xFFFFFFFFu);
  ScreenBuilder::SetKeys(drop, {box});
  return b;
}

class ListInputGL : public KitScreenGL {
 protected:
  void SetUp() override { OpenScreen(ListScreen()); }

  // White columns of pixel row y between x0 and x1.
  static int WhiteRun(const std::vector<uint8_t>& bgra, int y, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += At(bgra, x, y) == 0xFFFFFFu ? 1 : 0;
    return n;
  }
  // The letters each of the four row slots of the scrolling list shows.
  std::vector<int> Slots(const std::vector<uint8_t>& bgra, int letterWidth) {
    std::vector<int> out;
    for (int slot = 0; slot < 4; ++slot) out.push_back(WhiteRun(bgra, 30 + 20 * slot, 20, 100) / letterWidth);
    return out;
  }
};

// Row i shows (i % 4) + 1 letters, so the rows in view can be told by their lengths.
std::vector<int> Expected(uint32_t first) {
  std::vector<int> out;
  for (uint32_t r = first; r < first + 4; ++r) out.push_back(int(r % 4) + 1);
  return out;
}

TEST_F(ListInputGL, AFiftyRowListScrollsByTheWheelAndTheThumb) {
  auto* list = static_cast<UITextList*>(screen_.GetControlById(20));
  ASSERT_NE(list, nullptr);
  for (uint32_t i = 0; i < 50; ++i) list->AddItem(Z_String(std::u16string(i % 4 + 1, u'A').c_str()), int32_t(i));
  ASSERT_TRUE(list->verticalBarShown);
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  const int letter = WhiteRun(px, 30, 20, 100);  // row 0: one letter
  ASSERT_GT(letter, 4);
  EXPECT_EQ(Slots(px, letter), Expected(0));

  // A press focuses the list; each notch down scrolls one row, and turning
  // on past the end stays at the end.
  Button(true, 60, 30);
  Button(false, 60, 30);
  Wheel(-3);
  Pump();
  EXPECT_EQ(list->firstVisibleRow, 3u);
  px = DrawAndRead();
  EXPECT_EQ(Slots(px, letter), Expected(3));
  Wheel(-60);
  Pump();
  EXPECT_EQ(list->firstVisibleRow, 46u);
  px = DrawAndRead();
  EXPECT_EQ(Slots(px, letter), Expected(46));

  // The thumb (10 pixels at the bottom of the 80-pixel bar, between 10-pixel
  // arrows, so it travels 50) dragged up by 25: half of the 46 rows beyond the view.
  // (A frame hands moves over before buttons: each step is its own frame.)
  Button(true, 105, 85);
  Pump();
  Move(105, 85 - 25);
  Pump();
  EXPECT_NEAR(list->verticalBar.value, 0.5f, 0.01f);
  Button(false, 105, 60);
  Pump();
  Move(105, 10);  // released: no longer dragged
  Pump();
  EXPECT_EQ(list->firstVisibleRow, 23u);
  px = DrawAndRead();
  EXPECT_EQ(Slots(px, letter), Expected(23));
  EXPECT_EQ(list->FirstSelected(), 0);
}

TEST_F(ListInputGL, AnOpenDropDownCoversTheListUnderItAndTakesItsClicks) {
  auto* drop = static_cast<UIDropDownList*>(screen_.GetControlById(30));
  auto* under = static_cast<UITextList*>(screen_.GetControlById(40));
  ASSERT_NE(drop, nullptr);
  ASSERT_NE(under, nullptr);
  ASSERT_EQ(drop->ItemCount(), 2u);
  ASSERT_EQ(under->ItemCount(), 2u);
  // A point of the under list's red background, above its rows, right of the drop-down's texts.
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  EXPECT_EQ(At(px, 182, 60) >> 16, 0xFFu);

  Button(true, 150, 30);  // the box
  Button(false, 150, 30);
  Pump();
  ASSERT_TRUE(drop->IsOpen());
  px = DrawAndRead();
  EXPECT_LT(At(px, 182, 60) >> 16, 0x80u) << "the open list's background covers the red";

  // The second line of the open list, over the under list's area.
  Button(true, 150, 75);
  Button(false, 150, 75);
  Pump();
  EXPECT_FALSE(drop->IsOpen());
  EXPECT_EQ(drop->committedSelection, 1);
  EXPECT_EQ(std::u16string(drop->boxText.text.GetWide()), u"WORLD");
  EXPECT_EQ(under->FirstSelected(), -1);
  EXPECT_NE(screen_.GetFocusControl(), under);
  px = DrawAndRead();
  EXPECT_EQ(At(px, 182, 60) >> 16, 0xFFu);

  // Closed, the same point belongs to the list under it again.
  Button(true, 150, 75);
  Button(false, 150, 75);
  Pump();
  EXPECT_EQ(under->FirstSelected(), 0);
}

}  // namespace
