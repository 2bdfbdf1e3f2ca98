#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_List.h"
#include "foundation/Z_String.h"
#include "ui/UIListColumn.h"
#include "ui/UIListRow.h"
#include "ui/UIScrollBar.h"
#include "ui/UISprite.h"
#include "ui/UIWidget.h"

// A table: a header of column titles over scrolling rows of text cells, one
// selectable row, columns sorted by a click on their title (ascending, then
// descending, with an arrow) and resized by dragging or double-clicking
// their boundaries. A vertical bar at the right and a horizontal bar at the
// bottom, embedded and owned, appear only when the content overflows; the
// horizontal one moves by pixels or, with columnScroll, by whole columns.
// Only the rows in view are placed and drawn, so a long table costs what its
// visible part costs. Lengths are fractions of the screen, except the column
// spacing, kept in pixels.
// Events (argument 0): 22 a click picked a row position other than the
// selection, 23 activated (Enter or double click), 24 and 25 the pointer
// entered or left the column boundaries, 26 and 27 focus gained and lost.
// Keyboard navigation sends none: screens read selection.
class UIListBox : public UIWidget {
 public:
  enum Part : uint32_t {
    kBackground = 0,
    kHeaderBar,
    kSeparators,
    kSelectionBar,
    kAscendingArrow,
    kDescendingArrow,
    kPartCount
  };
  enum Color : uint32_t {
    kHeaderColor = 0,
    kSeparatorColor,
    kRowTextColor,
    kSelectedRowTextColor,
    kSelectionBarColor,
    kSortIndicatorColor,
    kColorCount
  };
  // Negative, zero or positive as a sorts before, with or after b.
  using CompareFn = int (*)(const UIListRow* a, const UIListRow* b);

  UIListBox();
  // The copy holds its own columns and rows, takes its own uses of the
  // pictures and the font, and its bars report to it.
  UIListBox(const UIListBox& other);
  UIListBox& operator=(const UIListBox& other);
  ~UIListBox() override;

  bool Attach(const UIWidgetDescriptor* d) override;
  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void Animate(float timelinePosition) override;
  void SetOwner(UIScreen* screen) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetListBox; }
  bool IsTabStop() const override { return true; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  // The header titles again from the table; nothing without one.
  void ApplyTextTable(const Z_TextTable* table) override;
  void OnScrollBarAction(UIScrollBar* bar, int32_t action, float value) override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnLDoubleClick(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnMouseWheel(int32_t delta) override;
  void OnKeyHome(uint32_t modifiers) override;
  void OnKeyEnd(uint32_t modifiers) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyLeft(uint32_t modifiers) override;
  void OnKeyRight(uint32_t modifiers) override;
  void OnKeyUp(uint32_t modifiers) override;
  void OnKeyDown(uint32_t modifiers) override;

  // Each ignores a negative value and the current one.
  void SetHeaderHeight(float h);
  void SetHeaderTextHeight(float h);
  void SetRowHeight(float h);
  void SetRowTextHeight(float h);
  void SetCellMarginX(float m);
  void SetCellMarginY(float m);
  void SetSortIndicatorWidth(float w);
  void SetSortIndicatorHeight(float h);
  void SetSortIndicatorMargin(float m);
  void SetColumnSpacing(int32_t pixels);
  void SetListColor(uint32_t which, const Z_Color& c);
  void SetHeaderColor(const Z_Color& c) { SetListColor(kHeaderColor, c); }
  void SetSeparatorColor(const Z_Color& c) { SetListColor(kSeparatorColor, c); }
  void SetRowTextColor(const Z_Color& c) { SetListColor(kRowTextColor, c); }
  void SetSelectedRowTextColor(const Z_Color& c) { SetListColor(kSelectedRowTextColor, c); }
  void SetSelectionBarColor(const Z_Color& c) { SetListColor(kSelectionBarColor, c); }
  void SetSortIndicatorColor(const Z_Color& c) { SetListColor(kSortIndicatorColor, c); }
  // The separator picture goes to every column.
  void SetPartAnimation(uint32_t part, int32_t index);
  void SetFont(int32_t index);
  void SetColumnScroll(bool on);

  // A column past the last is ignored; a negative width is 0.
  void SetColumnWidth(uint32_t column, float width);
  // Twice the margin plus the widest of the title and the column's cells;
  // nothing without rows.
  void AutoSizeColumn(uint32_t column);
  // A row at the end, whatever the sort order, one cell per column. With
  // layout false the rows are not laid out again: a caller adding many
  // rows calls FinishAddingRows once after the last.
  UIListRow* AddRow(bool layout = true);
  void FinishAddingRows();
  // The selection follows its row; no event.
  void RemoveRow(uint32_t index);
  void ClearRows();
  UIListRow* GetRow(uint32_t index) const;
  // Only cells the row has and the columns still have.
  void SetCellText(uint32_t column, uint32_t row, const Z_String& text);
  bool GetCellText(uint32_t column, uint32_t row, Z_String& out) const;
  // Refused when rows are not selectable, past the last row and below -1. No event.
  bool SetSelection(int32_t index);
  void SetSelectionDisabled(bool on);
  // Sorts by the column (ascending on the first call, then reversing) and
  // clears the selection; a column past the last is ignored.
  void SortByColumn(uint32_t column);
  // Replaces the text order of the sort; null restores it.
  void SetCompare(CompareFn fn) { compare = fn; }

  // The column whose boundary zone holds the point, from the last column
  // back; -1 outside the widget or on no zone.
  int32_t BoundaryAt(float x, float y) const;
  float ViewWidth() const;
  float ViewHeight() const;
  float ContentWidth() const;
  float ContentHeight() const;
  float VerticalOffset() const;
  float HorizontalOffset() const;
  // The row's band is not wholly between the rows' top and the view's bottom.
  bool IsRowOutOfView(uint32_t index) const;
  uint32_t ShownRowCount() const { return shownRows_; }

  void LayoutFrame();
  void LayoutColumns();
  void LayoutRows();
  void LayoutScrollBars();
  void LayoutSelectionBar();

  float headerHeight = 0.0f, headerTextHeight = 0.0f;
  float rowHeight = 0.0f, rowTextHeight = 0.0f;
  float cellMarginX = 0.0f, cellMarginY = 0.0f;
  int32_t columnSpacingPixels = 0;
  float sortIndicatorWidth = 0.0f, sortIndicatorHeight = 0.0f, sortIndicatorMargin = 0.0f;
  bool columnScroll = false;
  bool selectionDisabled = false;
  Z_Color colors[kColorCount] = {Z_Color(0xFF000000u), Z_Color(0xFF000000u), Z_Color(0xFF000000u),
                                 Z_Color(0xFF000000u), Z_Color(0xFF000000u), Z_Color(0xFF000000u)};
  int32_t partAnimationIndexes[kPartCount] = {-1, -1, -1, -1, -1, -1};
  int32_t fontIndex = -1;
  UISprite background, headerBar, selectionBar, ascendingArrow, descendingArrow;
  uint32_t partAnimations[kPartCount] = {};
  uint32_t font = 0;
  float columnSpacing = 0.0f;
  int32_t sortColumn = -1;
  int32_t resizingColumn = -1;
  int32_t selection = -1;
  int32_t hoverBoundary = -1;
  float lastPointerX = 0.0f, lastPointerY = 0.0f;
  int32_t firstColumn = 0;
  bool resizeAllowed = true;
  bool selectionBarVisible = false;
  bool verticalBarShown = false, horizontalBarShown = false;
  UIScrollBar verticalBar, horizontalBar;
  std::vector<UIListColumn> columns;
  uint32_t rowCount = 0;
  Z_List<UIListRow> rows;
  CompareFn compare = nullptr;

 private:
  // Font, colour, height, the column's alignment and vertical centring.
  void StyleCell(UIText& cell, uint32_t column, bool selected) const;
  void RestyleCells();
  void ColorRowCells(int32_t index, const Z_Color& c);
  void FetchHeaderTexts(const Z_TextTable* table);
  void ReplaceColumns();
  void RecomputeSpacing();
  // Hides or shows one bar; true when its visibility changed.
  bool DecideVerticalBar();
  bool DecideHorizontalBar();
  void UpdateHoverBoundary();
  void SelectAtY(float y);
  bool OnShownBar(float x, float y) const;
  bool AtOrBelowHorizontalBar(float y) const;
  // Moves the vertical bar by one row of the rows beyond a view when the row is out of view.
  void KeyScroll(uint32_t row, float direction);
  void Relayout();
  void DestroyRows();
  void ReleaseFont();
  void CopyFrom(const UIListBox& o);
  UISprite* PartSprite(uint32_t part);
  // Text order of the owner's sort column; a missing cell is empty text.
  static int CompareCells(const UIListRow* a, const UIListRow* b);

  // The first row at least partly in view and how many follow it there.
  Z_List<UIListRow>::Node* firstShownRow_ = nullptr;
  uint32_t firstShownIndex_ = 0;
  uint32_t shownRows_ = 0;
  uint32_t now_ = 0;
};
