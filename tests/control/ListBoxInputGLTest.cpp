// A list box on a kit-made screen drawn on the GL device (headless llvmpipe)
// and driven by synthetic SDL events through the window's message loop and
// the input layer: a click on a row draws the selection bar over that row's
// band, and a click on a sortable header sorts and shows the arrow in that
// column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/control/KitScreenGL.h"
#include "ui/UIListBox.h"
#include "ui/UIListBoxDescriptor.h"

namespace {

constexpr int kBoxWindow = KitScreenGL::kSize;
constexpr int32_t kBoxPart = int32_t(kit::kDemoListBoxAnimations);

// The list box (id 20): 160 x 160 pixels at (20, 20), a 20-pixel header,
// rows 20 pixels apart, two sortable columns ("HELLO", left, and "WORLD",
// right) and 10-pixel sort arrows 2 pixels in from a column's right edge.
ScreenBuilder ListBoxScreen() {
  ScreenBuilder b;
  b.textTableId = KitScreenCaches::kTextTable;
  auto& box = b.Add<UIListBoxDescriptor>(5, 20, 20, 0);
  box.headerHeight = box.rowHeight = 0.1f;
  box.headerTextHeight = box.rowTextHeight = 17.0f / kBoxWindow;
  box.cellMarginX = box.cellMarginY = 0.005f;
  box.columnSpacing = 2;
  box.sortIndicatorWidth = box.sortIndicatorHeight = 0.05f;
  box.sortIndicatorMargin = 0.01f;
  box.columnScroll = 0;
  box.fontIndex = 0;
  for (int32_t p = 0; p < 6; ++p) box.images[p] = kBoxPart + p;
  box.columns.reset(new UIListColumnDescriptor[2]);
  box.columnCount = 2;
  box.columns[0].textId = 7;
  box.columns[0].alignment = 1;
  box.columns[1].textId = 10;
  box.columns[1].alignment = 2;
  for (UIScrollBarDescriptor* bar : {&box.verticalBar, &box.horizontalBar}) {
    bar->thickness = bar->arrowLength = bar->thumbLength = 0.05f;
    for (int32_t p = 0; p < 7; ++p) bar->partAnimations[p] = int32_t(kit::kDemoListPartAnimations) + p;
  }
  box.horizontalBar.vertical = 0;
  UIListBoxKey key = ScreenBuilder::Key<UIListBoxKey>(0.0f, 0.1f, 0.1f, 0.8f, 0.8f, 0xFFFFFFFFu);
  // Header, separators, row texts, selected row texts, selection bar, arrows.
  const uint32_t colors[6] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFF000000u, 0xFFFFFFFFu, 0xFFFFFFFFu};
  for (int i = 0; i < 6; ++i) key.colors[i] = Z_Color(colors[i]);
  ScreenBuilder::SetKeys(box, {key});
  return b;
}

class ListBoxInputGL : public KitScreenGL {
 protected:
  void SetUp() override { OpenScreen(ListBoxScreen()); }
  void Click(int x, int y) {
    Move(x, y);
    Button(true, x, y);
    Button(false, x, y);
    Pump();
  }
  // The selection bar's picture: an orange fill (red 220, green 160, blue 40).
  static bool Orange(uint32_t rgb) {
    const int r = int(rgb >> 16), g = int(rgb >> 8 & 0xFF), b = int(rgb & 0xFF);
    return r > 190 && g > 130 && g < 190 && b < 80;
  }
};

TEST_F(ListBoxInputGL, AClickOnARowDrawsTheSelectionBarOverItsBand) {
  auto* box = static_cast<UIListBox*>(screen_.GetControlById(20));
  ASSERT_NE(box, nullptr);
  ASSERT_EQ(box->columns.size(), 2u);
  box->SetColumnWidth(0, 0.4f);
  box->SetColumnWidth(1, 0.35f);
  for (uint32_t i = 0; i < 5; ++i) {
    box->AddRow();
    box->SetCellText(0, i, Z_String(std::u16string(i % 4 + 1, u'A').c_str()));
  }
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  for (int y : {50, 70, 90, 110}) EXPECT_FALSE(Orange(At(px, 130, y))) << y;

  Click(130, 92);  // row 2: from y 80 to 100
  EXPECT_EQ(box->selection, 2);
  px = DrawAndRead();
  for (int y : {82, 90, 98}) EXPECT_TRUE(Orange(At(px, 130, y))) << y;
  for (int y : {70, 110}) EXPECT_FALSE(Orange(At(px, 130, y))) << y;
}

TEST_F(ListBoxInputGL, AClickOnASortableHeaderShowsTheArrowInThatColumn) {
  auto* box = static_cast<UIListBox*>(screen_.GetControlById(20));
  ASSERT_NE(box, nullptr);
  box->SetColumnWidth(0, 0.4f);
  box->SetColumnWidth(1, 0.35f);
  for (const char16_t* t : {u"C", u"A", u"B"}) {
    box->AddRow();
    box->SetCellText(1, box->rowCount - 1, Z_String(t));
  }
  // The arrows' middles: column 0 ends at x 100, column 1 at 172; header
  // from y 20 to 40.
  const int arrow0 = 100 - 2 - 5, arrow1 = 172 - 2 - 5, middle = 31;
  std::vector<uint8_t> px = DrawAndRead();
  ASSERT_FALSE(px.empty());
  EXPECT_NE(At(px, arrow1, middle), 0xFFFFFFu);

  Click(130, 30);
  EXPECT_EQ(box->sortColumn, 1);
  Z_String first;
  ASSERT_TRUE(box->GetCellText(1, 0, first));
  EXPECT_EQ(std::u16string(first.GetWide()), u"A");
  px = DrawAndRead();
  EXPECT_EQ(At(px, arrow1, middle), 0xFFFFFFu);
  EXPECT_NE(At(px, arrow0, middle), 0xFFFFFFu);
}

}  // namespace
