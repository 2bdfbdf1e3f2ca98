// List boxes: bars that appear as the table overflows, header clipping,
// the selection bar cut at the view's edges, column widths, selection and
// its events, sorting by header clicks, resizing by drag, column scrolling,
// rows made for other columns, drawing only the rows in view, and copies
// that keep their own bars, rows and uses.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/Z_TextTable.h"
#include "tests/ui/TextListFixture.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxDescriptor.h"

namespace {

using Events = std::vector<int32_t>;
using Texts = std::vector<std::u16string>;

struct Column {
  int32_t textId;
  bool sortable;
  uint32_t alignment;
};

class ListBoxes : public TextListFixture {
 protected:
  void SetUp() override {
    TextListFixture::SetUp();
    table = Z_TextTable::Acquire(KitScreenCaches::kTextTable);
    ASSERT_NE(table, nullptr);
    screen.textTable = table;
  }
  void TearDown() override {
    screen.textTable = nullptr;
    Z_TextTable::Release(table);
    TextListFixture::TearDown();
  }
  // Fills a descriptor whose columns are those given: 0.05 header and rows,
  // 0.005 margins, 2-pixel spacing, 17-pixel block text, bars 0.02 thick.
  static void Describe(UIListBoxDescriptor& d, const std::vector<Column>& cols, float textHeight) {
    d.headerHeight = d.rowHeight = 0.05f;
    d.headerTextHeight = d.rowTextHeight = textHeight;
    d.cellMarginX = d.cellMarginY = 0.005f;
    d.columnSpacing = 2;
    d.sortIndicatorWidth = d.sortIndicatorHeight = 0.02f;
    d.sortIndicatorMargin = 0.005f;
    d.columnScroll = 0;
    d.fontIndex = 0;
    d.columns.reset(new UIListColumnDescriptor[cols.size()]);
    d.columnCount = uint32_t(cols.size());
    for (size_t i = 0; i < cols.size(); ++i) {
      d.columns[i].textId = cols[i].textId;
      d.columns[i].sortable = cols[i].sortable ? 1 : 0;
      d.columns[i].alignment = cols[i].alignment;
    }
    for (UIScrollBarDescriptor* b : {&d.verticalBar, &d.horizontalBar}) {
      b->thickness = b->arrowLength = 0.02f;
      b->thumbLength = 0.04f;
      b->snapToStep = 0;
    }
  }
  // At (0.1, 0.1), 0.4 by 0.25: four rows fit under the header. Columns
  // 0.1 wide: column 0 sortable, left; 1 sortable, right; 2 not, centred.
  void Prepare(UIListBox& b, std::vector<Column> cols = {{7, true, 1}, {10, true, 2}, {7, false, 0}}) {
    Describe(descriptor, cols, 17.0f / H);
    b.SetOwner(&screen);
    ASSERT_TRUE(b.Attach(&descriptor));
    b.ApplyDescriptor();
    for (uint32_t c = 0; c < cols.size(); ++c) b.SetColumnWidth(c, 0.1f);
    b.SetPosition(0.1f, 0.1f);
    b.SetSize(0.4f, 0.25f);
  }
  // One row per text, every cell of it holding that text.
  static void Fill(UIListBox& b, const std::vector<std::u16string>& texts) {
    for (const std::u16string& t : texts) {
      UIListRow* row = b.AddRow();
      ASSERT_NE(row, nullptr);
      for (uint32_t c = 0; c < row->cellCount; ++c) b.SetCellText(c, b.rowCount - 1, Z_String(t.c_str()));
    }
  }
  static void FillN(UIListBox& b, uint32_t n) { Fill(b, Texts(n, u"AB")); }
  // The texts of one column, top to bottom.
  static Texts Column(const UIListBox& b, uint32_t column) {
    Texts out;
    for (uint32_t r = 0; r < b.rowCount; ++r) {
      Z_String s;
      out.push_back(b.GetCellText(column, r, s) ? std::u16string(s.GetWide()) : u"-");
    }
    return out;
  }
  static float RowY(uint32_t i) { return 0.15f + 0.05f * float(i) + 0.025f; }
  static void Click(UIListBox& b, float x, float y) {
    b.OnMouseMove(x, y, 0);
    b.OnLButtonDown(x, y, 0);
    b.OnLButtonUp(x, y, 0);
  }
  float Spacing() const { return 2.0f / W; }

  UIListBoxDescriptor descriptor;
  Z_TextTable* table = nullptr;
};

TEST_F(ListBoxes, BarsAppearOnlyWhenTheContentOverflows) {
  UIListBox b;
  Prepare(b);
  // Wide enough for the columns, not once the vertical bar takes its share.
  b.SetSize(b.ContentWidth() + 0.01f, 0.25f);
  FillN(b, 4);
  EXPECT_FALSE(b.verticalBarShown);
  EXPECT_FALSE(b.horizontalBarShown);
  FillN(b, 1);
  EXPECT_TRUE(b.verticalBarShown);
  EXPECT_TRUE(b.horizontalBarShown);
  EXPECT_FLOAT_EQ(b.verticalBar.height, 0.23f);
  EXPECT_FLOAT_EQ(b.horizontalBar.position.y, 0.33f);
  EXPECT_NEAR(b.verticalBar.step, 0.05f / (0.25f - 0.18f), 1e-5f);
  // Hiding a bar takes its content back to the start. (Four rows would keep
  // both bars here: each bar alone leaves too little room for the other.)
  b.verticalBar.SetValue(1.0f);
  b.horizontalBar.SetValue(1.0f);
  b.SetSize(0.4f, 0.25f);
  EXPECT_FALSE(b.horizontalBarShown);
  EXPECT_EQ(b.horizontalBar.value, 0.0f);
  EXPECT_FLOAT_EQ(b.columns[0].x, 0.1f);
  EXPECT_TRUE(b.verticalBarShown);
  b.RemoveRow(4);
  EXPECT_FALSE(b.verticalBarShown);
  EXPECT_EQ(b.verticalBar.value, 0.0f);
  EXPECT_FLOAT_EQ(b.GetRow(0)->y, 0.15f);
  // The wheel does nothing while the rows fit.
  b.OnMouseWheel(-3);
  EXPECT_EQ(b.verticalBar.value, 0.0f);
}

TEST_F(ListBoxes, HeaderTextsClipAtTheColumnsLimitMinusTheArrow) {
  UIListBox b;
  Prepare(b);
  b.SetColumnWidth(0, 0.03f);  // narrower than "HELLO"
  const UIText& title = b.columns[0].headerText;
  EXPECT_EQ(std::u16string(title.text.GetWide()), u"HELLO");
  EXPECT_GT(title.width, 0.03f);
  EXPECT_FLOAT_EQ(title.clipRect.minX, 0.105f);
  EXPECT_FLOAT_EQ(title.clipRect.maxX, 0.13f);
  EXPECT_FLOAT_EQ(title.clipRect.minY, 0.105f);
  EXPECT_FLOAT_EQ(title.clipRect.maxY, 0.145f);
  b.SortByColumn(0);
  // The arrow takes its width and twice its margin; what is left is empty.
  EXPECT_FLOAT_EQ(title.clipRect.maxX, title.clipRect.minX);
  b.SetColumnWidth(0, 0.1f);
  EXPECT_FLOAT_EQ(title.clipRect.maxX, 0.2f - 0.03f);
  EXPECT_FLOAT_EQ(b.ascendingArrow.x, 0.2f - 0.005f - 0.02f);
}

TEST_F(ListBoxes, TheSelectionBarIsCutAtTheViewWithItsPicture) {
  UIListBox b;
  Prepare(b);
  FillN(b, 20);
  ASSERT_TRUE(b.SetSelection(1));
  EXPECT_TRUE(b.selectionBarVisible);
  EXPECT_FLOAT_EQ(b.selectionBar.y, 0.2f);
  EXPECT_FLOAT_EQ(b.selectionBar.width, 0.38f);
  // Scrolled a row and a half: row 1 shows its lower half at the rows' top.
  b.OnScrollBarAction(&b.verticalBar, 2, 0.075f / (b.ContentHeight() - b.ViewHeight()));
  EXPECT_NEAR(b.selectionBar.y, 0.15f, 1e-6f);
  EXPECT_NEAR(b.selectionBar.height, 0.025f, 1e-5f);
  EXPECT_NEAR(b.selectionBar.Vertex(2).v, 0.5f, 1e-4f);
  EXPECT_NEAR(b.selectionBar.Vertex(0).v, 1.0f, 1e-4f);
  b.OnScrollBarAction(&b.verticalBar, 2, 1.0f);
  EXPECT_FALSE(b.selectionBarVisible);
}

TEST_F(ListBoxes, ColumnWidthsAndAutoSize) {
  UIListBox b;
  Prepare(b);
  const float col2 = b.columns[2].x;
  b.SetColumnWidth(0, -0.5f);
  EXPECT_EQ(b.columns[0].width, 0.0f);
  EXPECT_FLOAT_EQ(b.columns[2].x, col2 - 0.1f);
  b.SetColumnWidth(3, 0.3f);
  b.AutoSizeColumn(0);  // no rows
  EXPECT_EQ(b.columns[0].width, 0.0f);
  Fill(b, {u"AB", u"ABCDEFGH"});
  b.AutoSizeColumn(0);
  EXPECT_FLOAT_EQ(b.columns[0].width, 0.01f + b.GetRow(1)->cells[0].width);
  b.AutoSizeColumn(7);
}

TEST_F(ListBoxes, ClicksAndKeysSelectAndReport) {
  struct Step {
    const char* what;
    void (*act)(UIListBox&);
    int32_t selection;
    Events events;
  } steps[] = {
      {"row 1", [](UIListBox& b) { Click(b, 0.15f, RowY(1)); }, 1, {22}},
      {"row 1 again", [](UIListBox& b) { Click(b, 0.15f, RowY(1)); }, 1, {}},
      {"below the rows", [](UIListBox& b) { Click(b, 0.15f, RowY(3)); }, 1, {22}},
      {"double click", [](UIListBox& b) { b.OnLDoubleClick(0.15f, RowY(2), 0); }, 2, {22, 23}},
      {"enter", [](UIListBox& b) { b.OnKeyEnter(0); }, 2, {23}},
      {"down to the last", [](UIListBox& b) { b.OnKeyDown(0); }, 2, {}},
      {"home", [](UIListBox& b) { b.OnKeyHome(0); }, 0, {}},
      {"up on row 0", [](UIListBox& b) { b.OnKeyUp(0); }, 0, {}},
      {"end", [](UIListBox& b) { b.OnKeyEnd(0); }, 2, {}},
      {"up", [](UIListBox& b) { b.OnKeyUp(0); }, 1, {}},
  };
  UIListBox b;
  Prepare(b);
  FillN(b, 3);
  b.FocusGained();
  EXPECT_EQ(Heard(), Events{26});
  for (const Step& s : steps) {
    s.act(b);
    EXPECT_EQ(b.selection, s.selection) << s.what;
    EXPECT_EQ(Heard(), s.events) << s.what;
  }
  // The selected row's cells take the selected colour, the others return.
  b.SetSelectedRowTextColor(Z_Color(0xFF00FF00u));
  EXPECT_EQ(b.GetRow(1)->cells[0].color.argb, 0xFF00FF00u);
  b.SetSelection(0);
  EXPECT_EQ(b.GetRow(1)->cells[0].color.argb, b.colors[UIListBox::kRowTextColor].argb);
  b.FocusLost();
  b.OnKeyDown(0);  // keys need the focus
  EXPECT_EQ(b.selection, 0);
  EXPECT_EQ(Heard(), Events{27});
}

TEST_F(ListBoxes, HomeAndEndNeedTwoRowsAndScrollTheBar) {
  UIListBox one;
  Prepare(one);
  FillN(one, 1);
  one.FocusGained();
  one.SetSelection(0);
  one.OnKeyEnd(0);
  one.OnKeyHome(0);
  EXPECT_EQ(one.selection, 0);

  UIListBox many;
  Prepare(many);
  FillN(many, 30);
  many.FocusGained();
  many.SetSelection(3);
  many.OnKeyEnd(0);
  EXPECT_EQ(many.selection, 29);
  EXPECT_EQ(many.verticalBar.value, 1.0f);
  many.OnKeyHome(0);
  EXPECT_EQ(many.verticalBar.value, 0.0f);
  // Down walks out of view and the bar follows a row at a time.
  for (int i = 0; i < 4; ++i) many.OnKeyDown(0);
  EXPECT_EQ(many.selection, 4);
  EXPECT_FALSE(many.IsRowOutOfView(4));
  EXPECT_NEAR(many.verticalBar.value, 1.0f / (30.0f - 4.0f), 1e-6f);
}

TEST_F(ListBoxes, RowsNotSelectableOnlyScroll) {
  UIListBox b;
  Prepare(b);
  FillN(b, 10);
  b.SetSelection(2);
  b.SetSelectionDisabled(true);
  EXPECT_EQ(b.selection, -1);
  b.FocusGained();
  Heard();
  Click(b, 0.15f, RowY(1));
  b.OnLDoubleClick(0.15f, RowY(1), 0);
  b.OnKeyEnter(0);
  EXPECT_FALSE(b.SetSelection(1));
  b.OnKeyDown(0);
  EXPECT_EQ(b.selection, -1);
  EXPECT_EQ(Heard(), Events{});
  EXPECT_GT(b.verticalBar.value, 0.0f);
  b.OnKeyUp(0);
  EXPECT_EQ(b.verticalBar.value, 0.0f);
}

TEST_F(ListBoxes, RemovingRowsKeepsTheSelectionOnItsRow) {
  struct Case {
    uint32_t rows;
    int32_t selected;
    uint32_t removed;
    int32_t after;
  } cases[] = {
      {4, 2, 0, 1},   // above: the same row, one place up
      {4, 2, 2, 1},   // the selected row: the one above
      {4, 2, 3, 2},   // below: unchanged
      {4, 0, 0, -1},  // row 0 while selected: none
      {1, 0, 0, -1},  // the only row
      {4, 2, 9, 2},   // past the last: nothing
  };
  for (const Case& c : cases) {
    UIListBox b;
    Prepare(b);
    FillN(b, c.rows);
    b.SetSelection(c.selected);
    Heard();
    b.RemoveRow(c.removed);
    EXPECT_EQ(b.selection, c.after) << c.selected << " " << c.removed;
    EXPECT_EQ(Heard(), Events{});
    if (c.after >= 0) {
      EXPECT_EQ(b.GetRow(uint32_t(c.after))->cells[0].color.argb, b.colors[UIListBox::kSelectedRowTextColor].argb);
    }
  }
}

TEST_F(ListBoxes, BoundariesReportAndResize) {
  UIListBox b;
  Prepare(b);
  FillN(b, 2);
  Heard();
  const float edge0 = 0.2f;  // column 0's right edge
  b.OnMouseMove(edge0 + Spacing() * 0.5f, 0.12f, 0);
  EXPECT_EQ(b.hoverBoundary, 0);
  b.OnMouseMove(edge0 + 0.1f + Spacing(), 0.12f, 0);  // straight to column 1's
  EXPECT_EQ(b.hoverBoundary, 1);
  b.OnMouseMove(0.15f, 0.12f, 0);
  EXPECT_EQ(Heard(), (Events{24, 25}));
  // A drag follows the pointer, clamped at 0; the columns right of it follow.
  b.OnMouseMove(edge0, RowY(0), 0);
  b.OnLButtonDown(edge0, RowY(0), 0);
  b.OnMouseMove(0.25f, RowY(0), 0);
  EXPECT_FLOAT_EQ(b.columns[0].width, 0.15f);
  EXPECT_FLOAT_EQ(b.columns[1].x, 0.25f + Spacing());
  b.OnMouseMove(0.05f, RowY(0), 0);
  EXPECT_EQ(b.columns[0].width, 0.0f);
  b.OnLButtonUp(0.05f, RowY(0), 0);
  EXPECT_EQ(b.resizingColumn, -1);
  EXPECT_EQ(b.selection, -1);  // the press resized, it did not select
  // A double click on a boundary sizes the column to its content instead of selecting.
  b.OnMouseMove(0.1f + Spacing() * 0.5f, RowY(0), 0);
  ASSERT_EQ(b.hoverBoundary, 0);
  Heard();
  b.OnLDoubleClick(0.1f + Spacing() * 0.5f, RowY(0), 0);
  EXPECT_FLOAT_EQ(b.columns[0].width, 0.01f + b.columns[0].headerText.width);
  EXPECT_EQ(b.selection, -1);
  EXPECT_EQ(Heard(), Events{25});  // the boundary moved away from the pointer
}

TEST_F(ListBoxes, HeaderClicksSort) {
  UIListBox b;
  Prepare(b);
  Fill(b, {u"B", u"a", u"C", u"A"});
  b.SetSelection(1);
  const float header = 0.125f;
  Click(b, 0.15f, header);
  EXPECT_EQ(Column(b, 0), (Texts{u"A", u"B", u"C", u"a"}));  // by code units
  EXPECT_EQ(b.selection, -1);
  EXPECT_TRUE(b.columns[0].ascending);
  Click(b, 0.15f, header);
  EXPECT_EQ(Column(b, 0), (Texts{u"a", u"C", u"B", u"A"}));
  Click(b, 0.25f, header);
  EXPECT_EQ(b.sortColumn, 1);
  EXPECT_TRUE(b.columns[1].ascending);
  EXPECT_FALSE(b.columns[0].ascending);
  EXPECT_EQ(Column(b, 1), (Texts{u"A", u"B", u"C", u"a"}));
  // Not sortable, and right of the last column: nothing.
  Click(b, 0.35f, header);
  Click(b, 0.45f, header);
  EXPECT_EQ(b.sortColumn, 1);
  EXPECT_EQ(Column(b, 1), (Texts{u"A", u"B", u"C", u"a"}));
  // A row added to the sorted list goes to the end.
  Fill(b, {u"0"});
  EXPECT_EQ(Column(b, 1).back(), u"0");
  // A compare function replaces the text order.
  b.SetCompare([](const UIListRow* x, const UIListRow* y) { return -x->cells[0].text.Compare(y->cells[0].text, true); });
  b.SortByColumn(0);
  EXPECT_EQ(Column(b, 0), (Texts{u"a", u"C", u"B", u"A", u"0"}));
  b.SortByColumn(9);
  EXPECT_EQ(b.sortColumn, 0);
  EXPECT_EQ(Heard(), Events{});
}

TEST_F(ListBoxes, ColumnScrollMovesWholeColumnsByTheArrowsOnly) {
  UIListBox b;
  Prepare(b);
  b.SetColumnScroll(true);
  for (uint32_t c = 0; c < 3; ++c) b.SetColumnWidth(c, 0.2f);
  ASSERT_TRUE(b.horizontalBarShown);
  const float beyond = b.ContentWidth() - b.ViewWidth();
  b.OnScrollBarAction(&b.horizontalBar, 2, 0.7f);  // a thumb drag
  EXPECT_EQ(b.horizontalBar.value, 0.0f);
  b.OnScrollBarAction(&b.horizontalBar, 1, 0.0f);
  EXPECT_EQ(b.firstColumn, 1);
  EXPECT_NEAR(b.horizontalBar.value, (0.2f + Spacing()) / beyond, 1e-6f);
  EXPECT_NEAR(b.columns[1].x, 0.1f, 1e-6f);
  b.OnScrollBarAction(&b.horizontalBar, 1, 0.0f);
  b.OnScrollBarAction(&b.horizontalBar, 1, 0.0f);
  EXPECT_EQ(b.firstColumn, 2);
  EXPECT_EQ(b.horizontalBar.value, 1.0f);
  b.OnScrollBarAction(&b.horizontalBar, 0, 0.0f);
  EXPECT_EQ(b.firstColumn, 1);
  // With the columns fitting the view there is nothing to scroll by.
  for (uint32_t c = 0; c < 3; ++c) b.SetColumnWidth(c, 0.01f);
  b.OnScrollBarAction(&b.horizontalBar, 1, 0.0f);
  EXPECT_EQ(b.horizontalBar.value, 0.0f);
}

TEST_F(ListBoxes, ZeroPitchesPickAndStepNothing) {
  UIListBox b;
  Prepare(b);
  FillN(b, 10);
  b.FocusGained();
  b.SetRowHeight(0.0f);
  Heard();
  Click(b, 0.15f, RowY(1));
  b.OnLDoubleClick(0.15f, RowY(1), 0);
  EXPECT_EQ(b.selection, -1);
  EXPECT_EQ(Heard(), Events{});
  b.SetSelection(0);
  b.OnKeyDown(0);
  EXPECT_EQ(b.selection, 1);
  EXPECT_EQ(b.verticalBar.value, 0.0f);
  b.SetRowHeight(0.05f);
  // Less than a pixel beyond the view: the horizontal step is 0, not 1 / 0.
  b.SetSize(b.ContentWidth() + b.verticalBar.thickness - 0.1f / W, 0.25f);
  ASSERT_TRUE(b.horizontalBarShown);
  EXPECT_EQ(b.horizontalBar.step, 0.0f);
}

TEST_F(ListBoxes, RowsMadeForOtherColumnsUseOnlyTheCellsBothHave) {
  UIListBox b;
  Prepare(b, {{7, true, 1}});
  Fill(b, {u"B", u"A"});
  b.SortByColumn(0);
  b.SetSelection(1);
  // Three columns now, the rows keep their one cell; every per-column state starts over.
  Describe(descriptor, {{7, true, 1}, {10, true, 2}, {7, false, 0}}, 17.0f / H);
  b.hoverBoundary = 0;
  b.firstColumn = 1;
  b.ApplyDescriptor();
  EXPECT_EQ(b.sortColumn, -1);
  EXPECT_EQ(b.resizingColumn, -1);
  EXPECT_EQ(b.hoverBoundary, -1);
  EXPECT_EQ(b.firstColumn, 0);
  Fill(b, {u"C"});
  EXPECT_EQ(b.GetRow(0)->cellCount, 1u);
  EXPECT_EQ(b.GetRow(2)->cellCount, 3u);
  b.SetCellText(1, 0, Z_String(u"X"));
  Z_String s;
  EXPECT_FALSE(b.GetCellText(1, 0, s));
  EXPECT_FALSE(b.GetCellText(0, 7, s));
  b.SetCellText(0, 7, Z_String(u"X"));
  // The rows lacking the column sort as empty text.
  b.SortByColumn(1);
  EXPECT_EQ(Column(b, 0), (Texts{u"A", u"B", u"C"}));
  b.SortByColumn(1);
  EXPECT_EQ(Column(b, 0).front(), u"C");
  b.AutoSizeColumn(2);
  b.SetRowTextColor(Z_Color(0xFF112233u));
  b.Draw();
  UIManager::FlushQuadBatch(false);
  // Fewer columns than the rows' cells.
  Describe(descriptor, {{7, true, 1}}, 17.0f / H);
  b.ApplyDescriptor();
  b.SortByColumn(0);
  b.AutoSizeColumn(0);
  b.Draw();
  UIManager::FlushQuadBatch(false);
  EXPECT_EQ(Column(b, 0), (Texts{u"A", u"B", u"C"}));
}

TEST_F(ListBoxes, OnlyTheRowsInViewAreDrawn) {
  auto queued = [this](uint32_t rows) {
    UIListBox b;
    Prepare(b);
    FillN(b, rows);
    b.SetSelection(1);
    UIManager::FlushQuadBatch(false);
    b.Draw();
    const uint32_t n = UIManager::QueuedItemCount();
    UIManager::FlushQuadBatch(false);
    return n;
  };
  // Four rows fill the view. A fifth brings the vertical bar's four parts
  // but none of its own cells; five hundred add nothing more.
  const uint32_t four = queued(4), five = queued(5);
  EXPECT_EQ(five, four + 4u);
  EXPECT_EQ(queued(500), five);
  EXPECT_GT(four, 3u + 4u * 3u * 2u);  // at least the sprites and the cells' glyphs
}

TEST_F(ListBoxes, ACopyOwnsItsBarsRowsAndUses) {
  const KitScreenCaches::Uses before = KitScreenCaches::Count();
  UIListBox b;
  Prepare(b);
  b.SetPartAnimation(UIListBox::kBackground, 0);
  b.SetPartAnimation(UIListBox::kSeparators, 1);
  FillN(b, 30);
  b.SetSelection(0);
  const KitScreenCaches::Uses held = KitScreenCaches::Count();
  {
    UIListBox copy(b);
    EXPECT_EQ(copy.verticalBar.ownerWidget, &copy);
    EXPECT_EQ(copy.horizontalBar.ownerWidget, &copy);
    EXPECT_EQ(copy.GetRow(0)->owner, &copy);
    EXPECT_NE(copy.GetRow(0), b.GetRow(0));
    EXPECT_EQ(KitScreenCaches::Count().font, held.font + 1);
    EXPECT_EQ(KitScreenCaches::Count().panel, held.panel + 1);
    EXPECT_EQ(KitScreenCaches::Count().frame, held.frame + 1);
    copy.SetCellText(0, 0, Z_String(u"ZZ"));
    copy.SortByColumn(0);
    copy.OnMouseWheel(-10);
    EXPECT_GT(copy.VerticalOffset(), 0.0f);
    EXPECT_EQ(b.VerticalOffset(), 0.0f);
    EXPECT_EQ(Column(b, 0).front(), u"AB");
    copy.Draw();
    UIManager::FlushQuadBatch(false);
    UIListBox assigned;
    assigned = copy;
    EXPECT_EQ(Column(assigned, 0).back(), u"ZZ");
  }
  EXPECT_EQ(KitScreenCaches::Count(), held);
  b.ReleaseResources();
  EXPECT_EQ(KitScreenCaches::Count(), before);
}

}  // namespace
