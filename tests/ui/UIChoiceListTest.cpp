// Choice lists built from a kit screen on the recording device: cells in
// columns, what a click selects (and what it does not), the selection's
// limits and events, texts fitted to their cells, the descriptor without a
// text table, and the uses a copy takes.
#include <gtest/gtest.h>

#include <string>

#include "render/UVAnimationCache.h"
#include "tests/ui/ScreenBuilder.h"
#include "tests/ui/WidgetFixture.h"
#include "ui/FontCache.h"
#include "ui/UIChoiceList.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UILabel.h"
#include "ui/UILabelDescriptor.h"

namespace {

// Six choices (key 1, id 1), three to a column, at (0.1, 0.1): cells 0.2 x
// 0.05 from an inset of 0.01, columns 0.02 and rows 0.01 apart, boxes 0.02
// square, markers 0.03; in an exclusive group with a label (key 2, id 2).
ScreenBuilder ChoiceScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& d = b.Add<UIChoiceListDescriptor>(10, 1, 1);
  d.itemsPerColumn = 3;
  d.itemWidth = 0.2f;
  d.itemHeight = 0.05f;
  d.boxWidth = d.boxHeight = 0.02f;
  d.markerWidth = d.markerHeight = 0.03f;
  d.insetX = d.insetY = 0.01f;
  d.columnSpacing = 0.02f;
  d.rowSpacing = 0.01f;
  d.textGap = 0.01f;
  d.textHeight = 17.0f / 480.0f;
  d.fontIndex = 0;
  for (uint32_t id : {7u, 10u, 8u, 9u, 7u, 10u}) d.itemTextIds.AddTail(id);
  ScreenBuilder::SetKeys(d, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.1f, 0.5f, 0.3f)});
  auto& label = b.Add<UILabelDescriptor>(2, 2, 2);
  ScreenBuilder::SetKeys(label, {ScreenBuilder::Key<UITextColorKey>(0.0f, 0.1f, 0.6f, 0.1f, 0.05f)});
  b.Group(4, {1, 2}, true);
  return b;
}

class ChoiceLists : public WidgetFixture {
 protected:
  void SetUp() override {
    WidgetFixture::SetUp();
    const ScreenBuilder built = ChoiceScreen();
    Open({&built});
    ASSERT_TRUE(s.Create(0));
    list = static_cast<UIChoiceList*>(s.GetControlById(1));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetType(), kWidgetChoiceList);
    s.Take();
  }
  void TearDown() override {
    s.Release();
    WidgetFixture::TearDown();
  }
  static float CellX(uint32_t i) { return 0.11f + float(i / 3) * 0.22f; }
  static float CellY(uint32_t i) { return 0.11f + float(i % 3) * 0.06f; }

  EventScreen s;
  UIChoiceList* list = nullptr;
};

TEST_F(ChoiceLists, SixChoicesWithThreeToAColumnFormTwoColumns) {
  ASSERT_EQ(list->ChoiceCount(), 6u);
  EXPECT_EQ(std::u16string(list->Choice(1)->text.text.GetWide()), u"WORLD");
  for (uint32_t i = 0; i < 6; ++i) {
    const UIChoiceItem& c = *list->Choice(i);
    EXPECT_NEAR(c.box.x, CellX(i), 1e-6f) << i;
    EXPECT_NEAR(c.box.y, CellY(i) + 0.015f, 1e-6f) << i;
    EXPECT_NEAR(c.text.x, CellX(i) + 0.03f, 1e-6f) << i;
    EXPECT_NEAR(c.text.y, CellY(i) + 0.025f, 1e-6f) << i;
  }
  // Box on the right: the text ends the gap before it.
  list->SetBoxOnLeft(false);
  EXPECT_NEAR(list->Choice(4)->box.x, CellX(4) + 0.18f, 1e-6f);
  EXPECT_NEAR(list->Choice(4)->text.x, CellX(4) + 0.17f, 1e-6f);
  EXPECT_EQ(list->Choice(4)->text.hAlign, 2);
  // Fewer than one to a column (a file's 0) puts every choice in one column.
  for (int32_t perColumn : {0, -1}) {
    list->SetItemsPerColumn(perColumn);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_NEAR(list->Choice(i)->box.y, 0.125f + 0.06f * float(i), 1e-5f);
  }
}

TEST_F(ChoiceLists, ClicksSelectTheCellUnderThePointOnly) {
  // The gap between the columns, then the gap between two rows.
  list->OnLButtonDown(0.32f, 0.12f, 0);
  list->OnLButtonDown(0.15f, 0.165f, 0);
  EXPECT_EQ(list->GetSelection(), -1);
  EXPECT_TRUE(s.Take().empty());
  list->OnLButtonDown(CellX(4) + 0.1f, CellY(4) + 0.01f, 0);
  EXPECT_EQ(list->GetSelection(), 4);
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventChoiceListChanged, 0}}));
  EXPECT_EQ(s.GetCaptureControl(), nullptr);
  // The marker is centred on the chosen box.
  EXPECT_NEAR(list->marker.x, CellX(4) - 0.005f, 1e-4f);
  EXPECT_NEAR(list->marker.y, CellY(4) + 0.01f, 1e-4f);
  EXPECT_NEAR(list->marker.width, 0.03f, 1e-6f);
  // The cell's edges count; the selected choice again says nothing.
  list->OnLButtonDown(CellX(4), CellY(4), 0);
  EXPECT_TRUE(s.Take().empty());
}

TEST_F(ChoiceLists, SelectionLimitsAndTheMarker) {
  const auto queued = [&] { return Queued([&] { list->Draw(); }); };
  const uint32_t unmarked = queued();
  list->SetSelection(2);
  EXPECT_EQ(queued(), unmarked + 1);
  s.Take();
  list->SetSelection(-1);
  EXPECT_EQ(list->GetSelection(), -1);
  EXPECT_EQ(queued(), unmarked);
  EXPECT_EQ(s.Take(), (WidgetEvents{{kEventChoiceListChanged, 0}}));
  list->SetSelection(int32_t(list->ChoiceCount()) + 5);
  EXPECT_EQ(list->GetSelection(), 5);
  list->SetSelection(-7);
  EXPECT_EQ(list->GetSelection(), -1);
}

TEST_F(ChoiceLists, FittedTextsShrinkAlikeAndKeepTheirHeightAfterwards) {
  const float asked = list->textHeight;
  list->SetItemWidth(0.08f);  // 0.05 left for "TIP ONE", 68 pixels wide at full height
  list->SetFitTextHeight(true);
  const float fitted = list->Choice(2)->text.height;
  EXPECT_LT(fitted, asked);
  EXPECT_GT(fitted, 0.0f);
  EXPECT_LE(list->Choice(2)->text.width, 0.05f + 1e-6f);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(list->Choice(i)->text.height, fitted) << i;
  EXPECT_FLOAT_EQ(list->textHeight, asked);
  EXPECT_TRUE(static_cast<UILabel*>(s.GetControlById(2))->HasGroupValue());
  // Wide cells again: every text would fit at the asked height, and each keeps the fitted one.
  list->SetItemWidth(0.4f);
  for (uint32_t i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(list->Choice(i)->text.height, fitted) << i;
}

TEST_F(ChoiceLists, WithoutATextTableTheDescriptorLeavesTheChoices) {
  list->AddChoice(Z_String(u"EXTRA"), 99);
  Z_TextTable* table = s.GetTextTable();
  s.SetTextTable(nullptr);
  list->ApplyDescriptor();
  EXPECT_EQ(list->ChoiceCount(), 7u);
  s.SetTextTable(table);
  list->ApplyDescriptor();
  EXPECT_EQ(list->ChoiceCount(), 6u);
  // A table refresh stops at the first id the table lacks.
  list->AddChoice(Z_String(u"OLD"), 99);
  list->AddChoice(Z_String(u"KEPT"), 7);
  list->ApplyTextTable(table);
  EXPECT_EQ(std::u16string(list->Choice(7)->text.text.GetWide()), u"KEPT");
}

TEST_F(ChoiceLists, CopiesTakeTheirOwnUsesAndGiveThemBackOnce) {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  for (uint32_t p = 0; p < UIChoiceList::kPartCount; ++p) list->SetPartAnimation(p, int32_t(p % 2));
  list->SetSelection(1);
  const uint32_t fontUses = FontCache::Instance().UseCount(0);
  {
    UIChoiceList copy(*list);
    EXPECT_EQ(cache.GetUseCount(0), 4u);
    EXPECT_EQ(cache.GetUseCount(1), 2u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses + 1);
    EXPECT_EQ(copy.ChoiceCount(), 6u);
    EXPECT_EQ(copy.GetSelection(), 1);
    EXPECT_EQ(copy.Choice(3)->text.font, copy.font);
    EXPECT_NE(copy.Choice(3)->box.animation.GetAnimation(), nullptr);
    copy.ReleaseResources();
    copy.ReleaseResources();
    EXPECT_EQ(cache.GetUseCount(0), 2u);
    EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses);
  }
  s.RemoveControl(list);
  EXPECT_EQ(cache.GetUseCount(0), 0u);
  EXPECT_EQ(cache.GetUseCount(1), 0u);
  EXPECT_EQ(FontCache::Instance().UseCount(0), fontUses - 1);
}

}  // namespace
