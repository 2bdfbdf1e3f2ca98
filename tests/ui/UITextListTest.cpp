// Text lists: selection and its events, clicks (also on no row), bars that
// appear as rows grow, text mode, wheel and keys, drag and hover selection,
// activation, copying, text tables, drawing only the visible rows, and
// copies that keep their own bars and uses.
#include <gtest/gtest.h>

#include <string>

#include "foundation/Z_TextTable.h"
#include "platform/AppWindow.h"
#include "tests/ui/TextListFixture.h"

namespace {

using Events = std::vector<int32_t>;
using Rows = std::vector<uint32_t>;
constexpr uint32_t kCtrl = platform::kModLeftControl;

class TextLists : public TextListFixture {};

TEST_F(TextLists, SetSelectionClampsAndReportsOnlyChanges) {
  UITextList l;
  Prepare(l);
  Fill(l, 3);
  struct Step {
    int32_t index, first;
    Events events;
  } steps[] = {{5, 2, {18}}, {2, 2, {}}, {0, 0, {18}}, {-7, -1, {17}}, {-7, -1, {}}};
  for (const Step& s : steps) {
    l.SetSelection(s.index);
    EXPECT_EQ(l.FirstSelected(), s.first) << s.index;
    EXPECT_EQ(Heard(), s.events) << s.index;
  }
}

TEST_F(TextLists, ClicksSelectAndReport) {
  struct Click {
    uint32_t modifiers;
    float y;
    Rows selected;
    Events events;
  };
  struct Case {
    bool multi;
    std::vector<Click> clicks;
  } cases[] = {
      // Below the last item clears and reports even with nothing selected; the
      // selected row clicked again sends nothing.
      {false, {{0, 0.27f, {}, {17}}, {0, RowY(1), {1}, {18}}, {0, RowY(1), {1}, {}}, {0, 0.27f, {}, {17}}}},
      // Ctrl toggles; a plain click on one of two selected rows keeps only it.
      {true,
       {{kCtrl, RowY(0), {0}, {18}},
        {kCtrl, RowY(2), {0, 2}, {18}},
        {0, RowY(2), {2}, {18}},
        {0, RowY(2), {2}, {}},
        {kCtrl, RowY(2), {}, {18}}}},
  };
  for (const Case& c : cases) {
    UITextList l;
    Prepare(l);
    l.multiSelect = c.multi;
    Fill(l, 3);
    for (const Click& k : c.clicks) {
      l.OnLButtonDown(0.2f, k.y, k.modifiers);
      l.OnLButtonUp(0.2f, k.y, k.modifiers);
      EXPECT_EQ(Selected(l), k.selected) << c.multi << " at " << k.y;
      EXPECT_EQ(Heard(), k.events) << c.multi << " at " << k.y;
    }
  }
}

TEST_F(TextLists, PointsOnNoRowPickNothing) {
  // In the top margin.
  UITextList margin;
  Prepare(margin);
  margin.SetMarginY(0.02f);
  Fill(margin, 3);
  margin.OnLButtonDown(0.2f, 0.11f, 0);
  EXPECT_EQ(margin.FirstSelected(), -1);
  EXPECT_EQ(Heard(), Events{});

  // A pitch of 0 (a descriptor may leave it so) picks no row.
  UITextList flat;
  Prepare(flat);
  Fill(flat, 3);
  flat.SetRowHeight(0.0f);
  flat.OnLButtonDown(0.2f, 0.12f, 0);
  flat.OnLDoubleClick(0.2f, 0.12f, 0);
  EXPECT_EQ(flat.FirstSelected(), -1);

  // Past the last row at full scroll.
  UITextList full;
  Prepare(full);
  Fill(full, 50);
  full.OnScrollBarAction(&full.verticalBar, 2, 1.0f);
  Heard();
  full.OnLButtonDown(0.2f, 0.301f, 0);
  EXPECT_EQ(full.FirstSelected(), -1);
  EXPECT_EQ(Heard(), Events{});
}

TEST_F(TextLists, MarginsTallerThanTheListShowNoRowsAndKeysDoNotStep) {
  UITextList l;
  Prepare(l);
  Fill(l, 5);
  l.SetMarginY(0.15f);
  EXPECT_TRUE(l.verticalBarShown);
  EXPECT_EQ(l.visibleRowCount, 0u);
  l.Draw();
  EXPECT_EQ(UIManager::QueuedItemCount(), 1u + 4u);  // the background and the bar
  UIManager::FlushQuadBatch(false);

  l.SetRowHeight(0.0f);
  l.SetSelection(0);
  l.OnKeyDown(0);
  EXPECT_EQ(l.FirstSelected(), 1);
  EXPECT_EQ(l.verticalBar.value, 0.0f);
}

TEST_F(TextLists, BarsAppearAsTheRowsOverflow) {
  UITextList l;
  Prepare(l);
  l.AddItem(Z_String(u"ABCDEFGHIJ"), 0);
  const float widest = l.widestRow;
  ASSERT_GT(widest, 0.05f);
  // Wide enough for the row, not once the vertical bar takes its share.
  l.SetSize(widest + 0.01f, 0.2f);
  Fill(l, 3);
  EXPECT_FALSE(l.verticalBarShown);
  EXPECT_FALSE(l.horizontalBarShown);
  EXPECT_EQ(l.visibleRowCount, 4u);
  l.AddItem(Z_String(u"AB"), 4);
  EXPECT_TRUE(l.verticalBarShown);
  EXPECT_TRUE(l.horizontalBarShown);
  // 0.18 of view over rows 0.05 apart: three whole rows and a part.
  EXPECT_EQ(l.visibleRowCount, 4u);
  EXPECT_FLOAT_EQ(l.horizontalBar.position.y, 0.28f);
  EXPECT_FLOAT_EQ(l.verticalBar.height, 0.18f);
  l.RemoveItem(4);
  EXPECT_FALSE(l.verticalBarShown);
  EXPECT_FALSE(l.horizontalBarShown);
}

TEST_F(TextLists, TextModeWrapsAndSelectsNothing) {
  UITextList l;
  Prepare(l, 0.2f, 0.2f);
  l.SetTextMode(true);
  // A word wider than the view is cut, not left whole.
  l.AddItem(Z_String(u"ABCDEFGHIJKLMNOPQRSTUVWXYZABCDEFGHIJKLMNOPQRSTUVWXYZ"), 0);
  l.AddItem(Z_String(u"AB CD EF"), 1);
  EXPECT_GT(l.RowCount(), 4u);
  EXPECT_TRUE(l.verticalBarShown);
  EXPECT_FALSE(l.horizontalBarShown);
  for (uint32_t i = 0; i < l.RowCount(); ++i) EXPECT_LE(l.RowAt(i)->width, l.ViewWidth()) << i;
  l.OnLButtonDown(0.15f, RowY(0), 0);
  l.OnLDoubleClick(0.15f, RowY(0), 0);
  l.SetSelection(0);
  l.OnKeyEnter(0);
  EXPECT_EQ(l.FirstSelected(), -1);
  EXPECT_EQ(Heard(), Events{});
}

TEST_F(TextLists, WheelAndKeysScroll) {
  UITextList l;
  Prepare(l);
  Fill(l, 50);
  const float step = l.verticalBar.step;
  EXPECT_NEAR(step, 0.05f / (50 * 0.05f - 0.2f), 1e-6f);
  l.OnScrollBarAction(&l.verticalBar, 2, 1.0f);
  EXPECT_EQ(l.firstVisibleRow, 46u);
  l.OnMouseWheel(3);
  EXPECT_NEAR(l.verticalBar.value, 1.0f - 3.0f * step, 1e-5f);
  l.OnMouseWheel(-5);
  EXPECT_EQ(l.verticalBar.value, 1.0f);
  l.OnMouseWheel(0);

  // Without a selection the keys step the bar; with one they move it and
  // scroll it into view.
  l.OnScrollBarAction(&l.verticalBar, 2, 0.0f);
  l.OnKeyDown(0);
  EXPECT_NEAR(l.verticalBar.value, step, 1e-6f);
  l.OnKeyUp(0);
  EXPECT_EQ(l.verticalBar.value, 0.0f);
  l.SetSelection(3);
  Heard();
  auto inView = [&](uint32_t r) {
    const float top = l.firstRowY + 0.05f * float(r);
    return l.ViewTop() <= top + 1e-5f && top + 0.05f <= l.ViewTop() + l.ViewHeight() + 1e-5f;
  };
  for (uint32_t r = 4; r < 10; ++r) {
    l.OnKeyDown(0);
    EXPECT_EQ(l.FirstSelected(), int32_t(r));
    EXPECT_TRUE(inView(r)) << r;
  }
  EXPECT_EQ(Heard(), Events(6, 18));
  for (int32_t r = 8; r >= 0; --r) {
    l.OnKeyUp(0);
    EXPECT_TRUE(inView(uint32_t(r))) << r;
  }
  EXPECT_EQ(l.FirstSelected(), 0);
  l.OnKeyUp(0);
  EXPECT_EQ(Heard(), Events(9, 18));
}

TEST_F(TextLists, DragAndHoverSelectEnterAndDoubleClickActivate) {
  UITextList l;
  Prepare(l);
  Fill(l, 3);
  l.dragSelect = true;
  l.OnLButtonDown(0.2f, RowY(0), 0);
  l.OnMouseMove(0.2f, RowY(1), 0);
  l.OnMouseMove(0.2f, RowY(2), 0);
  l.OnLButtonUp(0.2f, RowY(2), 0);
  l.OnMouseMove(0.2f, RowY(1), 0);
  EXPECT_EQ(Selected(l), Rows{2});
  EXPECT_EQ(Heard(), (Events{18, 18, 18}));

  l.selectOnHover = true;
  l.OnMouseMove(0.2f, RowY(1), 0);
  EXPECT_EQ(Selected(l), Rows{1});
  l.OnKeyEnter(0);
  l.OnLDoubleClick(0.2f, RowY(0), 0);
  EXPECT_EQ(Heard(), (Events{18, 19, 18, 19}));

  l.multiSelect = true;
  l.OnKeyEnter(0);
  l.OnLDoubleClick(0.2f, RowY(2), 0);
  EXPECT_EQ(Heard(), Events{});
}

TEST_F(TextLists, CopyPutsTheFirstSelectedRowOnTheClipboard) {
  UITextList l;
  Prepare(l);
  l.multiSelect = true;
  for (const char16_t* s : {u"ONE", u"TWO", u"SIX"}) l.AddItem(Z_String(s), 0);
  l.OnCopy();
  std::string text;
  EXPECT_FALSE(platform::Clipboard::GetText(text));
  l.SelectRow(2);
  l.SelectRow(1);
  l.OnCopy();
  ASSERT_TRUE(platform::Clipboard::GetText(text));
  EXPECT_EQ(text, "TWO");
}

TEST_F(TextLists, TextTablesReplaceAllTextsOrNone) {
  Z_TextTable* table = Z_TextTable::Acquire(KitScreenCaches::kTextTable);
  ASSERT_NE(table, nullptr);
  UITextList l;
  Prepare(l);
  l.AddItem(Z_String(u"X"), 7);
  l.AddItem(Z_String(u"Y"), 99);
  l.ApplyTextTable(table);
  Z_String text;
  ASSERT_TRUE(l.GetItemText(0, text));
  EXPECT_EQ(std::u16string(text.GetWide()), u"X");
  l.SetItem(1, Z_String(u"Y"), 10);
  l.ApplyTextTable(table);
  ASSERT_TRUE(l.GetItemText(1, text));
  EXPECT_EQ(std::u16string(text.GetWide()), u"WORLD");
  EXPECT_EQ(std::u16string(l.RowAt(0)->text.GetWide()), u"HELLO");
  l.ApplyTextTable(nullptr);
  Z_TextTable::Release(table);
}

TEST_F(TextLists, OnlyTheVisibleRowsAndTheirSelectionBarsAreDrawn) {
  UITextList l;
  Prepare(l);
  Fill(l, 500);
  l.multiSelect = true;
  l.SetSelection(1);
  l.SelectRow(400);  // selected, but far out of view
  l.Draw();
  // The background, four rows of two glyphs, one selection bar and the bar's four parts.
  EXPECT_EQ(UIManager::QueuedItemCount(), 1u + 8u + 1u + 4u);
  UIManager::FlushQuadBatch(false);
  // Scrolled half a row: the selection bar of row 1 is cut at the view's top.
  l.OnScrollBarAction(&l.verticalBar, 2, 0.075f / (500 * 0.05f - 0.2f));
  const UISprite& bar = l.ItemAt(1)->highlight;
  EXPECT_NEAR(bar.y, l.ViewTop(), 1e-6f);
  EXPECT_NEAR(bar.height, 0.025f, 1e-5f);
  EXPECT_NEAR(bar.Vertex(2).v, 0.5f, 1e-4f);
}

TEST_F(TextLists, ACopyOwnsItsBarsAndUses) {
  const KitScreenCaches::Uses before = KitScreenCaches::Count();
  UITextList l;
  Prepare(l);
  l.SetBackgroundImage(0);
  l.SetSelectionImage(1);
  Fill(l, 50);
  l.SetSelection(0);
  const KitScreenCaches::Uses held = KitScreenCaches::Count();
  {
    UITextList copy(l);
    EXPECT_EQ(copy.verticalBar.ownerWidget, &copy);
    EXPECT_EQ(copy.horizontalBar.ownerWidget, &copy);
    EXPECT_EQ(KitScreenCaches::Count().font, held.font + 1);
    EXPECT_EQ(KitScreenCaches::Count().panel, held.panel + 1);
    EXPECT_EQ(KitScreenCaches::Count().frame, held.frame + 1);
    ASSERT_TRUE(copy.verticalBarShown);
    copy.OnMouseWheel(-10);
    EXPECT_GT(copy.firstVisibleRow, 0u);
    EXPECT_EQ(l.firstVisibleRow, 0u);
    copy.Draw();
    UIManager::FlushQuadBatch(false);
  }
  EXPECT_EQ(KitScreenCaches::Count(), held);
  l.ReleaseResources();
  EXPECT_EQ(KitScreenCaches::Count(), before);
}

}  // namespace
