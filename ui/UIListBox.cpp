/*
 * Shows a scrolling table of text cells under a header, with sortable, resizable columns and one
 * selected row. Input changes the selection, sort column, widths or scroll values and then runs
 * the layout passes again; Draw works from what those passes left. Relayout fixes their order: the
 * scroll bars first, since they decide the size of the view, then the columns, whose x the rows
 * read, then the rows and the selection bar. Titles and cells draw from one font use held by the
 * box, so a new font is taken and set before the old one is released.
 */
#include "ui/UIListBox.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_Rect.h"
#include "foundation/Z_TextTable.h"
#include "render/Z_Rasterizer.h"
#include "ui/FontCache.h"
#include "ui/UIAnimationUse.h"
#include "ui/UIListBoxDescriptor.h"
#include "ui/UIScreen.h"

namespace {

// Null counts as no list box, so callers can cast after this single test.
bool IsListBoxDescriptor(const UIWidgetDescriptor* d) { return d && d->GetType() == kWidgetListBox; }

// The text runs' alignment for a column's: 1 left, 2 right, anything else centred.
int32_t CellTextAlign(int32_t alignment) { return alignment == 1 || alignment == 2 ? alignment : 0; }

// An inverted rectangle would be refused by the run and leave its old clip:
// it becomes an empty one, which clips everything away.
Z_Rect CellClip(float left, float top, float right, float bottom) {
  // A column squeezed to left 0.30 and right 0.28 gets 0.30 to 0.30, a clip without width.
  return Z_Rect(left, top, std::max(left, right), std::max(top, bottom));
}

// A view a rounding error short of a whole number of rows holds that many.
constexpr float kWholeRowTolerance = 1.0e-3f;

float ClampToUnit(float v) { return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v); }

int32_t ScreenPixelWidth() {
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  return w;
}

}  // namespace

UIListBox::UIListBox() {
  rows.Init(16, 64);
  verticalBar.SetOwnerWidget(this);
  horizontalBar.SetOwnerWidget(this);
  verticalBar.SetVertical(true);
}

// The default constructor runs first, so CopyFrom finds an initialised row list, no font and part
// indexes it can compare.
UIListBox::UIListBox(const UIListBox& o) : UIListBox() { CopyFrom(o); }

UIListBox& UIListBox::operator=(const UIListBox& o) {
  if (&o != this) CopyFrom(o);
  return *this;
}

UIListBox::~UIListBox() {
  // Rows first: their runs need not be moved off the font one by one.
  DestroyRows();
  UIListBox::ReleaseResources();
}

// Copies plain state directly, takes this box's own uses of font and pictures, and clones the
// rows. The shown-row pointer is not copied, as it points into the other box's list; the closing
// Relayout finds it anew.
void UIListBox::CopyFrom(const UIListBox& o) {
  UIWidget::operator=(o);
  verticalBar = o.verticalBar;
  horizontalBar = o.horizontalBar;
  // Whatever owner the copied bars carry, they have to answer to this box.
  verticalBar.SetOwnerWidget(this);
  horizontalBar.SetOwnerWidget(this);
  // The sprites are copied with this box's own uses, then the pictures are
  // taken again by index where they differ.
  for (uint32_t p = 0; p < kPartCount; ++p) {
    if (UISprite* s = PartSprite(p)) {
      *s = *const_cast<UIListBox&>(o).PartSprite(p);  // read only
      s->SetAnimation(partAnimations[p]);
    }
  }
  headerHeight = o.headerHeight;
  headerTextHeight = o.headerTextHeight;
  rowHeight = o.rowHeight;
  rowTextHeight = o.rowTextHeight;
  cellMarginX = o.cellMarginX;
  cellMarginY = o.cellMarginY;
  columnSpacingPixels = o.columnSpacingPixels;
  sortIndicatorWidth = o.sortIndicatorWidth;
  sortIndicatorHeight = o.sortIndicatorHeight;
  sortIndicatorMargin = o.sortIndicatorMargin;
  columnScroll = o.columnScroll;
  selectionDisabled = o.selectionDisabled;
  for (uint32_t i = 0; i < kColorCount; ++i) colors[i] = o.colors[i];
  columnSpacing = o.columnSpacing;
  sortColumn = o.sortColumn;
  // A drag in progress belongs to the other box, so the copy starts without one.
  resizingColumn = -1;
  selection = o.selection;
  hoverBoundary = o.hoverBoundary;
  lastPointerX = o.lastPointerX;
  lastPointerY = o.lastPointerY;
  firstColumn = o.firstColumn;
  resizeAllowed = o.resizeAllowed;
  selectionBarVisible = o.selectionBarVisible;
  verticalBarShown = o.verticalBarShown;
  horizontalBarShown = o.horizontalBarShown;
  compare = o.compare;
  now_ = o.now_;
  // Glyphs point into the font's pages: the copy's own use of the font is
  // taken before the copied runs are kept.
  if (o.fontIndex != fontIndex) {
    // The old font is released last, after the rows and columns whose glyphs point into its pages
    // are gone.
    const uint32_t held = font;
    font = o.fontIndex >= 0 ? FontCache::Instance().Get(uint32_t(o.fontIndex)) : 0;
    fontIndex = o.fontIndex;
    DestroyRows();
    columns.clear();
    if (held) FontCache::Instance().Release(held);
  }
  const bool sameFont = font == o.font;
  columns = o.columns;
  DestroyRows();
  for (auto* n = o.rows.Head(); n; n = n->next) {
    UIListRow* row = new UIListRow(*n->value);
    // CompareCells reaches the sort column through the row's owner, so a cloned row must name its
    // new box.
    row->owner = this;
    rows.Add(row);
  }
  rowCount = rows.Count();
  // The cloned runs still carry the other box's font handle; unless both boxes hold the same one,
  // they are switched to this box's own.
  if (!sameFont) {
    for (UIListColumn& c : columns) c.headerText.SetFont(font);
    for (auto* n = rows.Head(); n; n = n->next)
      for (UIText& cell : n->value->cells) cell.SetFont(font);
  }
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, o.partAnimationIndexes[p]);
  // SetPartAnimation skips an unchanged index, so the copied separators could keep the other box's
  // handle without this loop.
  for (UIListColumn& c : columns) c.separator.SetAnimation(partAnimations[kSeparators]);
  Relayout();
}

// Separators get null because they have no single sprite: each column owns one, and callers reach
// those through the columns.
UISprite* UIListBox::PartSprite(uint32_t part) {
  switch (part) {
    case kBackground: return &background;
    case kHeaderBar: return &headerBar;
    case kSelectionBar: return &selectionBar;
    case kAscendingArrow: return &ascendingArrow;
    case kDescendingArrow: return &descendingArrow;
    default: return nullptr;
  }
}

// The list holds plain pointers, so the rows are deleted before it is emptied. The shown-row
// pointer refers to a list node and goes too. The selection is left to the caller.
void UIListBox::DestroyRows() {
  for (auto* n = rows.Head(); n; n = n->next) delete n->value;
  rows.Init(16, 64);
  rowCount = 0;
  firstShownRow_ = nullptr;
  shownRows_ = 0;
}

// ---------------------------------------------------------------- descriptor

bool UIListBox::Attach(const UIWidgetDescriptor* d) {
  if (!UIWidget::Attach(d)) return false;
  // A descriptor of another type may be attached, but it has no bar records to hand on.
  if (!IsListBoxDescriptor(d)) return true;
  const auto& box = *static_cast<const UIListBoxDescriptor*>(d);
  if (!verticalBar.Attach(&box.verticalBar) || !horizontalBar.Attach(&box.horizontalBar)) {
    // If a bar refuses its record, the box gives up its own descriptor too, so it is not left half
    // attached.
    descriptor = nullptr;
    return false;
  }
  verticalBar.SetVertical(true);
  horizontalBar.SetVertical(false);
  Relayout();
  return true;
}

void UIListBox::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (!IsListBoxDescriptor(descriptor)) return;
  const auto& d = *static_cast<const UIListBoxDescriptor*>(descriptor);
  verticalBar.ApplyDescriptor();
  horizontalBar.ApplyDescriptor();
  // Each bar's role is fixed by where the box puts it, whatever its record says.
  verticalBar.SetVertical(true);
  horizontalBar.SetVertical(false);
  // The length setters ignore negative values, so a negative length in the record leaves the
  // present one standing.
  SetHeaderHeight(d.headerHeight);
  SetHeaderTextHeight(d.headerTextHeight);
  SetRowHeight(d.rowHeight);
  SetRowTextHeight(d.rowTextHeight);
  SetCellMarginX(d.cellMarginX);
  SetCellMarginY(d.cellMarginY);
  SetColumnSpacing(int32_t(d.columnSpacing));
  SetSortIndicatorWidth(d.sortIndicatorWidth);
  SetSortIndicatorHeight(d.sortIndicatorHeight);
  SetSortIndicatorMargin(d.sortIndicatorMargin);
  SetColumnScroll(d.columnScroll != 0);
  SetSelectionDisabled(d.selectionDisabled != 0);
  // Pictures and font come before ReplaceColumns, because the new columns take their separator
  // handle and title font from the box.
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, d.images[p]);
  SetFont(d.fontIndex);
  ReplaceColumns();
}

// Casts the descriptor unchecked, so the caller must have established that it belongs to a list
// box.
void UIListBox::ReplaceColumns() {
  const auto& d = *static_cast<const UIListBoxDescriptor*>(descriptor);
  columns.clear();
  columns.resize(d.columnCount);
  for (uint32_t i = 0; i < d.columnCount; ++i) {
    UIListColumn& c = columns[i];
    // The column keeps a pointer into the descriptor, which therefore has to outlive it.
    c.descriptor = &d.columns[i];
    c.textId = d.columns[i].textId;
    c.textColor = d.columns[i].textColor;
    c.sortable = d.columns[i].sortable != 0;
    c.alignment = int32_t(d.columns[i].alignment);
    c.separator.SetAnimation(partAnimations[kSeparators]);
    c.separator.SetColor(colors[kSeparatorColor]);
  }
  // Nothing may point past the new columns.
  sortColumn = resizingColumn = hoverBoundary = -1;
  firstColumn = 0;
  FetchHeaderTexts(owner ? owner->GetTextTable() : nullptr);
  // Rows made for the old columns keep their cells; only those below both counts show.
  RestyleCells();
  Relayout();
}

// Restyles the title runs as well as refilling them, which is why the text height and font setters
// call it. Without a table nothing happens, and ApplyTextTable catches up later.
void UIListBox::FetchHeaderTexts(const Z_TextTable* table) {
  if (!table) return;
  for (UIListColumn& c : columns) {
    Z_String text;
    // A title the table lacks shows nothing rather than a stale text.
    if (c.textId < 0 || !Z_TextTable::GetText(table, uint32_t(c.textId), text)) text.Clear();
    if (c.headerText.font != font) c.headerText.SetFont(font);
    c.headerText.SetColor(c.textColor);
    c.headerText.SetHeight(headerTextHeight);
    c.headerText.SetHAlign(CellTextAlign(c.alignment));
    // Centred vertically, because LayoutColumns anchors titles at half the header height.
    c.headerText.SetVAlign(0);
    c.headerText.SetText(text);
  }
}

void UIListBox::ReleaseFont() {
  if (!font) return;
  // The runs' glyphs point into the font's pages, which its last use frees.
  for (UIListColumn& c : columns) c.headerText.SetFont(0);
  for (auto* n = rows.Head(); n; n = n->next)
    for (UIText& cell : n->value->cells) cell.SetFont(0);
  FontCache::Instance().Release(font);
  font = 0;
}

void UIListBox::ReleaseResources() {
  for (uint32_t p = 0; p < kPartCount; ++p) {
    RetakeAnimationUse(partAnimations[p], -1);
    if (UISprite* s = PartSprite(p)) s->SetAnimation(0);
    // With the index at -1, setting the same picture again counts as a change and takes a new use.
    partAnimationIndexes[p] = -1;
  }
  for (UIListColumn& c : columns) c.separator.SetAnimation(0);
  ReleaseFont();
  fontIndex = -1;
  verticalBar.ReleaseResources();
  horizontalBar.ReleaseResources();
}

void UIListBox::Update(uint32_t now) {
  UIWidget::Update(now);
  now_ = now;
  for (UISprite* s : {&background, &headerBar, &selectionBar, &ascendingArrow, &descendingArrow})
    s->animation.Update(now);
  // Each separator runs its own copy of the animation, so without a picture the walk over the
  // columns is skipped.
  if (partAnimations[kSeparators])
    for (UIListColumn& c : columns) c.separator.animation.Update(now);
  if (verticalBarShown) verticalBar.Update(now);
  if (horizontalBarShown) horizontalBar.Update(now);
}

void UIListBox::Animate(float t) {
  UIWidget::Animate(t);
  if (!IsListBoxDescriptor(descriptor)) return;
  // Evaluating keyframes is not a const operation of the descriptor.
  UIWidgetDescriptor* d = const_cast<UIWidgetDescriptor*>(descriptor);
  for (uint32_t i = 0; i < kColorCount; ++i) {
    // Starts from the present colour, so a colour that the keys leave alone makes SetListColor
    // return early.
    Z_Color c = colors[i];
    d->EvaluateKeyColor(t, i, c);
    SetListColor(i, c);
  }
  verticalBar.Animate(t);
  horizontalBar.Animate(t);
  Relayout();
}

void UIListBox::SetOwner(UIScreen* screen) {
  UIWidget::SetOwner(screen);
  verticalBar.SetOwner(screen);
  horizontalBar.SetOwner(screen);
}

void UIListBox::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  LayoutFrame();
}

void UIListBox::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  LayoutFrame();
}

void UIListBox::SetColor(const Z_Color& c) {
  color = c;
  // The widget colour paints the background alone; header, texts, separators, arrows and selection
  // bar take theirs from the colour table.
  if (!disabled) background.SetColor(c);
}

void UIListBox::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) background.SetColor(c);
}

void UIListBox::Enable() {
  UIWidget::Enable();
  background.SetColor(color);
}

void UIListBox::Disable() {
  UIWidget::Disable();
  background.SetColor(disabledColor);
}

void UIListBox::OnScreenResize() {
  for (uint32_t p = 0; p < kPartCount; ++p)
    if (UISprite* s = PartSprite(p)) s->Relayout();
  verticalBar.OnScreenResize();
  horizontalBar.OnScreenResize();
  // The runs pick their pages for the new size.
  for (UIListColumn& c : columns) c.headerText.SetHeight(headerTextHeight);
  for (auto* n = rows.Head(); n; n = n->next)
    for (UIText& cell : n->value->cells) cell.SetHeight(rowTextHeight);
  Relayout();
}

void UIListBox::FocusGained() {
  UIWidget::FocusGained();
  Notify(kEventListBoxFocusGained, 0);
}

void UIListBox::FocusLost() {
  UIWidget::FocusLost();
  Notify(kEventListBoxFocusLost, 0);
}

void UIListBox::ApplyTextTable(const Z_TextTable* table) {
  if (!table) return;
  FetchHeaderTexts(table);
  // Titles have no say in column widths, so the scroll bars need no new decision.
  LayoutColumns();
  LayoutRows();
}

// ---------------------------------------------------------------- setters

namespace {

// Stores a length unless it is negative or already held; true when stored.
bool StoreListLength(float& field, float v) {
  if (v < 0.0f || v == field) return false;
  field = v;
  return true;
}

}  // namespace

void UIListBox::SetHeaderHeight(float h) {
  // The background begins where the header ends, so the frame is laid out as well as the contents.
  if (StoreListLength(headerHeight, h)) LayoutFrame();
}

void UIListBox::SetHeaderTextHeight(float h) {
  if (!StoreListLength(headerTextHeight, h)) return;
  // This passes the new height to the title runs; the layout alone would just move them.
  FetchHeaderTexts(owner ? owner->GetTextTable() : nullptr);
  LayoutColumns();
}

void UIListBox::SetRowHeight(float h) {
  if (StoreListLength(rowHeight, h)) Relayout();
}

void UIListBox::SetRowTextHeight(float h) {
  if (!StoreListLength(rowTextHeight, h)) return;
  // The row pitch does not depend on the text height, so restyling and placing the cells is
  // enough.
  RestyleCells();
  LayoutRows();
}

void UIListBox::SetCellMarginX(float m) {
  if (StoreListLength(cellMarginX, m)) Relayout();
}

void UIListBox::SetCellMarginY(float m) {
  if (StoreListLength(cellMarginY, m)) Relayout();
}

void UIListBox::SetSortIndicatorWidth(float w) {
  if (StoreListLength(sortIndicatorWidth, w)) LayoutColumns();
}

void UIListBox::SetSortIndicatorHeight(float h) {
  if (StoreListLength(sortIndicatorHeight, h)) LayoutColumns();
}

void UIListBox::SetSortIndicatorMargin(float m) {
  if (StoreListLength(sortIndicatorMargin, m)) LayoutColumns();
}

void UIListBox::RecomputeSpacing() {
  const int32_t w = ScreenPixelWidth();
  // Spacing is given in pixels, while layout uses fractions of the screen width: 4 pixels on a
  // 1600 pixel screen become 0.0025. A width of 0 keeps the last spacing. The layout passes call
  // this each time, so a new resolution is picked up.
  if (w != 0) columnSpacing = float(columnSpacingPixels) / float(w);
}

void UIListBox::SetColumnSpacing(int32_t pixels) {
  columnSpacingPixels = pixels;
  Relayout();
}

void UIListBox::SetListColor(uint32_t which, const Z_Color& c) {
  // Animate comes through here for each colour, so stopping at an unchanged one avoids restyling
  // every row.
  if (which >= kColorCount || colors[which].argb == c.argb) return;
  colors[which] = c;
  switch (which) {
    case kHeaderColor: headerBar.SetColor(c); break;
    case kSeparatorColor:
      for (UIListColumn& col : columns) col.separator.SetColor(c);
      break;
    case kRowTextColor:
    case kSelectedRowTextColor: RestyleCells(); break;
    case kSelectionBarColor: selectionBar.SetColor(c); break;
    default:
      ascendingArrow.SetColor(c);
      descendingArrow.SetColor(c);
      break;
  }
}

void UIListBox::SetPartAnimation(uint32_t part, int32_t index) {
  if (part >= kPartCount || index == partAnimationIndexes[part]) return;
  partAnimationIndexes[part] = index;
  RetakeAnimationUse(partAnimations[part], index);
  if (UISprite* s = PartSprite(part)) s->SetAnimation(partAnimations[part]);
  else
    for (UIListColumn& c : columns) c.separator.SetAnimation(partAnimations[part]);
  // LayoutSelectionBar cuts the picture to the visible part of the row, so a new picture needs
  // that cut again.
  if (part == kSelectionBar) LayoutSelectionBar();
}

void UIListBox::SetFont(int32_t index) {
  if (index == fontIndex) return;
  // The new font is taken before the old is given back, so a run never
  // points at a freed page.
  const uint32_t newFont = index >= 0 ? FontCache::Instance().Get(uint32_t(index)) : 0;
  const uint32_t held = font;
  font = newFont;
  fontIndex = index;
  for (UIListColumn& c : columns) c.headerText.SetFont(font);
  FetchHeaderTexts(owner ? owner->GetTextTable() : nullptr);
  RestyleCells();
  if (held) FontCache::Instance().Release(held);
  Relayout();
}

void UIListBox::SetColumnScroll(bool on) {
  if (on == columnScroll) return;
  columnScroll = on;
  firstColumn = 0;
  LayoutScrollBars();
}

// The column must be below the column count, as its alignment is read unchecked. The text is not
// touched.
void UIListBox::StyleCell(UIText& cell, uint32_t column, bool selected) const {
  if (cell.font != font) cell.SetFont(font);
  cell.SetColor(selected ? colors[kSelectedRowTextColor] : colors[kRowTextColor]);
  if (cell.height != rowTextHeight) cell.SetHeight(rowTextHeight);
  cell.SetHAlign(CellTextAlign(columns[column].alignment));
  cell.SetVAlign(0);
}

void UIListBox::RestyleCells() {
  int32_t i = 0;
  for (auto* n = rows.Head(); n; n = n->next, ++i) {
    UIListRow& row = *n->value;
    // A row keeps the cell count it was made with, which may differ from the present number of
    // columns; the smaller one bounds the walk.
    const uint32_t count = std::min(row.cellCount, uint32_t(columns.size()));
    for (uint32_t c = 0; c < count; ++c) StyleCell(row.cells[c], c, i == selection);
  }
}

// An index of -1 or past the rows does nothing, so callers can pass the selection without testing
// it.
void UIListBox::ColorRowCells(int32_t index, const Z_Color& c) {
  UIListRow* row = index >= 0 ? GetRow(uint32_t(index)) : nullptr;
  if (!row) return;
  for (UIText& cell : row->cells) cell.SetColor(c);
}

// ---------------------------------------------------------------- columns and rows

void UIListBox::SetColumnWidth(uint32_t column, float w) {
  if (column >= columns.size()) return;
  columns[column].width = w < 0.0f ? 0.0f : w;
  Relayout();
}

void UIListBox::AutoSizeColumn(uint32_t column) {
  if (column >= columns.size() || rowCount == 0) return;
  float widest = columns[column].headerText.width;
  for (auto* n = rows.Head(); n; n = n->next)
    if (column < n->value->cellCount) widest = std::max(widest, n->value->cells[column].width);
  // The margin counts on both sides: a widest text of 0.12 with a margin of 0.01 gives a column of
  // 0.14. Titles take part in the measure, but a box without rows keeps its widths.
  SetColumnWidth(column, 2.0f * cellMarginX + widest);
}

// The box owns the returned row; null means the list did not take it. To add many rows, pass false
// for the layout and call FinishAddingRows once after the last, instead of laying out for each.
UIListRow* UIListBox::AddRow(bool layout) {
  UIListRow* row = new UIListRow;
  row->owner = this;
  row->cellCount = uint32_t(columns.size());
  row->cells.resize(columns.size());
  for (uint32_t c = 0; c < row->cellCount; ++c) StyleCell(row->cells[c], c, false);
  if (!rows.Add(row)) {
    delete row;
    return nullptr;
  }
  ++rowCount;
  if (layout) FinishAddingRows();
  return row;
}

void UIListBox::FinishAddingRows() {
  LayoutScrollBars();
  LayoutRows();
  LayoutSelectionBar();
}

void UIListBox::RemoveRow(uint32_t index) {
  if (index >= rowCount) return;
  if (selection >= 0 && int32_t(index) <= selection) {
    // With row 3 selected, removing row 1 gives 2, still the same row, and removing row 3 gives 2,
    // the row above. Removing a selected row 0 gives -1, no selection.
    selection = rowCount < 2 ? -1 : selection - 1;
  }
  auto* n = rows.Head();
  for (uint32_t i = 0; i < index; ++i) n = n->next;
  delete n->value;
  rows.Remove(n);
  --rowCount;
  // The remembered node may be the one just removed; LayoutRows looks for it again.
  firstShownRow_ = nullptr;
  // The row above a removed selected row takes its place.
  ColorRowCells(selection, colors[kSelectedRowTextColor]);
  Relayout();
}

void UIListBox::ClearRows() {
  if (rowCount == 0) return;
  DestroyRows();
  // DestroyRows leaves the selection alone, and its index would outlive the rows.
  selection = -1;
  Relayout();
}

UIListRow* UIListBox::GetRow(uint32_t index) const {
  if (index >= rowCount) return nullptr;
  // From whichever end is nearer.
  if (index < rowCount / 2) {
    auto* n = rows.Head();
    for (uint32_t i = 0; i < index; ++i) n = n->next;
    return n->value;
  }
  // Of 10 rows, row 7 is two steps back from the tail. The range test above ensures there is a
  // tail and that rowCount - 1 does not wrap.
  auto* n = rows.Tail();
  for (uint32_t i = rowCount - 1; i > index; --i) n = n->prev;
  return n->value;
}

void UIListBox::SetCellText(uint32_t column, uint32_t row, const Z_String& text) {
  UIListRow* r = GetRow(row);
  // No layout follows, because a cell's anchor and clip depend on its row and column and not on
  // its text.
  if (r && column < r->cellCount && column < columns.size()) r->cells[column].SetText(text);
}

bool UIListBox::GetCellText(uint32_t column, uint32_t row, Z_String& out) const {
  const UIListRow* r = GetRow(row);
  // On failure the output string is left as it was.
  if (!r || column >= r->cellCount || column >= columns.size()) return false;
  out = r->cells[column].text;
  return true;
}

// ---------------------------------------------------------------- selection and sorting

bool UIListBox::SetSelection(int32_t index) {
  // Accepts -1 to rowCount - 1. Clearing with -1 works even while selecting is disabled.
  if ((selectionDisabled && index >= 0) || (index >= 0 && uint32_t(index) >= rowCount) || index < -1) return false;
  // The old row has to lose its colour before its index is overwritten.
  ColorRowCells(selection, colors[kRowTextColor]);
  selection = index;
  ColorRowCells(selection, colors[kSelectedRowTextColor]);
  LayoutSelectionBar();
  return true;
}

void UIListBox::SetSelectionDisabled(bool on) {
  if (on == selectionDisabled) return;
  // The selection goes whether selecting is switched on or off; the restyling below then returns
  // its row to the normal text colour.
  selection = -1;
  selectionDisabled = on;
  LayoutSelectionBar();
  RestyleCells();
}

// The comparison is static, so it finds the sort column through the row's owner. A row too short
// for that column compares as an empty text instead of being read past its cells.
int UIListBox::CompareCells(const UIListRow* a, const UIListRow* b) {
  static const Z_String kEmpty;
  const int32_t column = a->owner ? a->owner->sortColumn : -1;
  auto text = [column](const UIListRow* r) -> const Z_String& {
    if (column < 0 || uint32_t(column) >= r->cellCount || !r->owner || uint32_t(column) >= r->owner->columns.size())
      return kEmpty;
    return r->cells[uint32_t(column)].text;
  };
  return text(a).Compare(text(b), true);
}

void UIListBox::SortByColumn(uint32_t column) {
  if (column >= columns.size()) return;
  sortColumn = int32_t(column);
  // Other columns fall back to false, so the first sort by a column is ascending and a repeat on
  // the same column reverses it.
  for (uint32_t i = 0; i < columns.size(); ++i)
    columns[i].ascending = i == column ? !columns[i].ascending : false;
  // A comparison supplied to the box takes precedence over the plain text one.
  rows.SetCompare(compare ? compare : &UIListBox::CompareCells);
  rows.Sort(columns[column].ascending);
  firstShownRow_ = nullptr;
  ColorRowCells(selection, colors[kRowTextColor]);
  selection = -1;
  LayoutColumns();
  LayoutRows();
  LayoutSelectionBar();
}

// ---------------------------------------------------------------- measures

float UIListBox::ViewWidth() const { return width - (verticalBarShown ? verticalBar.thickness : 0.0f); }

float UIListBox::ViewHeight() const {
  // The rows' view is what remains below the header and above a shown horizontal bar.
  return height - headerHeight - (horizontalBarShown ? horizontalBar.thickness : 0.0f);
}

float UIListBox::ContentWidth() const {
  float w = 0.0f;
  // The spacing after the last column counts too, since a separator follows each column.
  for (const UIListColumn& c : columns) w += c.width + columnSpacing;
  return w;
}

float UIListBox::ContentHeight() const { return rowHeight * float(rowCount); }

float UIListBox::VerticalOffset() const {
  // The bar value, 0 to 1, is spread over what does not fit: with 2.0 of rows, a view of 0.5 and a
  // value of 0.5 the rows shift up by 0.75.
  return verticalBarShown ? verticalBar.GetValue() * (ContentHeight() - ViewHeight()) : 0.0f;
}

float UIListBox::HorizontalOffset() const {
  return horizontalBarShown ? horizontalBar.GetValue() * (ContentWidth() - ViewWidth()) : 0.0f;
}

bool UIListBox::IsRowOutOfView(uint32_t index) const {
  const float rowsTop = position.y + headerHeight;
  const float top = rowsTop + rowHeight * float(index) - VerticalOffset();
  // A row cut at either edge counts as out of view, so key scrolling brings it in whole.
  return top < rowsTop || top + rowHeight > rowsTop + ViewHeight();
}

// ---------------------------------------------------------------- layout

void UIListBox::Relayout() {
  LayoutScrollBars();
  LayoutColumns();
  LayoutRows();
  LayoutSelectionBar();
}

void UIListBox::LayoutFrame() {
  background.SetPosition(position.x, position.y + headerHeight);
  background.SetSize(width, height - headerHeight);
  headerBar.SetPosition(position.x, position.y);
  headerBar.SetSize(width, headerHeight);
  Relayout();
}

void UIListBox::LayoutColumns() {
  RecomputeSpacing();
  const float x = position.x, y = position.y;
  const float hThick = horizontalBarShown ? horizontalBar.thickness : 0.0f;
  // Starts left of the box by the scrolled distance. Each column's x is thus its place on the
  // screen, which LayoutRows, Draw and BoundaryAt read, so this pass has to run before them.
  float left = x - HorizontalOffset();
  for (uint32_t i = 0; i < columns.size(); ++i) {
    UIListColumn& c = columns[i];
    c.x = left;
    float right = left + c.width - cellMarginX;
    if (c.sortable && sortColumn == int32_t(i)) {
      UISprite& arrow = c.ascending ? ascendingArrow : descendingArrow;
      arrow.SetPosition(left + c.width - sortIndicatorMargin - sortIndicatorWidth,
                        y + headerHeight * 0.5f - sortIndicatorHeight * 0.5f);
      arrow.SetSize(sortIndicatorWidth, sortIndicatorHeight);
      arrow.SetColor(colors[kSortIndicatorColor]);
      // Keeps the title clear of the arrow. For a width of 0.2, cell margin 0.01, arrow 0.02 and
      // arrow margin 0.005, right drops from 0.19 to 0.16; the title is clipped at 0.17 and the
      // arrow starts at 0.175.
      right -= 2.0f * sortIndicatorMargin + sortIndicatorWidth;
    }
    float anchor;
    switch (c.alignment) {
      case 1: anchor = left + cellMarginX; break;
      case 2: anchor = right; break;
      default: anchor = left + c.width * 0.5f; break;
    }
    c.headerText.SetPosition(anchor, y + headerHeight * 0.5f);
    c.headerText.SetClipRect(CellClip(std::max(left + cellMarginX, x), y + cellMarginY,
                                      std::min(x + width, right + cellMarginX),
                                      std::min(y + height, y + headerHeight - cellMarginY)));
    c.separator.SetPosition(left + c.width, y);
    c.separator.SetSize(columnSpacing, height - hThick);
    c.separator.SetColor(colors[kSeparatorColor]);
    left += c.width + columnSpacing;
  }
  // The columns may have moved under a resting pointer, so the hovered edge is worked out again
  // from its last place.
  UpdateHoverBoundary();
}

void UIListBox::LayoutRows() {
  firstShownRow_ = nullptr;
  firstShownIndex_ = 0;
  shownRows_ = 0;
  if (rowCount == 0) return;
  const float x = position.x, y = position.y;
  const float rowsTop = y + headerHeight;
  const float firstTop = rowsTop - VerticalOffset();
  const float viewRight = x + width - (verticalBarShown ? verticalBar.thickness : 0.0f);
  const float viewBottom = y + height - (horizontalBarShown ? horizontalBar.thickness : 0.0f);
  // Only the rows at least partly in view are placed: the others are placed
  // when scrolling brings them in, so adding a row costs what the view costs.
  uint32_t first = 0;
  if (rowHeight > 0.0f) {
    // Starts one row early to allow for rounding. Scrolled by 0.52 with rows of 0.05, the quotient
    // 10.4 gives row 9; the loop passes over it because it ends at 0.50, and row 10 is the first
    // shown.
    const float before = std::floor((rowsTop - firstTop) / rowHeight) - 1.0f;
    first = before > 0.0f ? std::min(uint32_t(before), rowCount - 1) : 0;
  }
  auto* n = rows.Head();
  // Walks from the nearer end of the list, so a long list scrolled to its bottom is not crossed in
  // full.
  if (first > rowCount / 2) {
    n = rows.Tail();
    for (uint32_t i = rowCount - 1; i > first; --i) n = n->prev;
  } else {
    for (uint32_t i = 0; i < first; ++i) n = n->next;
  }
  const uint32_t columnCount = uint32_t(columns.size());
  for (uint32_t i = first; n; n = n->next, ++i) {
    const float top = firstTop + rowHeight * float(i);
    if (top + cellMarginY > y + height) break;
    if (top + rowHeight < rowsTop) continue;
    // Rows come in order from top to bottom, so the shown ones form one unbroken run. Its first
    // node and length are what Draw uses.
    if (!firstShownRow_) {
      firstShownRow_ = n;
      firstShownIndex_ = i;
    }
    ++shownRows_;
    UIListRow& row = *n->value;
    row.y = top;
    row.height = rowHeight;
    const uint32_t count = std::min(row.cellCount, columnCount);
    for (uint32_t c = 0; c < count; ++c) {
      const UIListColumn& col = columns[c];
      float offset;
      switch (col.alignment) {
        case 1: offset = cellMarginX; break;
        case 2: offset = col.width - cellMarginX; break;
        default: offset = col.width * 0.5f; break;
      }
      UIText& cell = row.cells[c];
      cell.SetPosition(col.x + offset, top + rowHeight * 0.5f);
      // The clip stops at the header, the scroll bars and the box edges, so a partly scrolled cell
      // does not paint over them.
      cell.SetClipRect(CellClip(std::max(col.x + cellMarginX, x), std::max(top + cellMarginY, rowsTop),
                                std::min(viewRight, col.x + col.width - cellMarginX),
                                std::min(viewBottom, top + rowHeight - cellMarginY)));
    }
  }
}

// Judges by the other bar's state as it stands now, so LayoutScrollBars has to repeat it after
// that bar changes. The result tells whether this bar appeared or vanished.
bool UIListBox::DecideVerticalBar() {
  const bool was = verticalBarShown;
  const float hThick = horizontalBarShown ? horizontalBar.thickness : 0.0f;
  verticalBarShown = height - hThick < headerHeight + rowHeight * float(rowCount);
  // A hidden bar goes back to 0, so the rows start at the top when it shows again.
  if (!verticalBarShown && verticalBar.value != 0.0f) verticalBar.SetValue(0.0f);
  const float th = verticalBar.thickness;
  if (verticalBar.position.x != position.x + width - th || verticalBar.position.y != position.y ||
      verticalBar.height != height - hThick) {
    verticalBar.SetSize(th, height - hThick);
    verticalBar.SetPosition(position.x + width - th, position.y);
  }
  return was != verticalBarShown;
}

bool UIListBox::DecideHorizontalBar() {
  const bool was = horizontalBarShown;
  const float vThick = verticalBarShown ? verticalBar.thickness : 0.0f;
  // The spacing in the content width must be current here, which is why LayoutScrollBars
  // recomputes it first.
  horizontalBarShown = width - vThick < ContentWidth();
  if (!horizontalBarShown && horizontalBar.value != 0.0f) horizontalBar.SetValue(0.0f);
  const float th = horizontalBar.thickness;
  if (horizontalBar.position.x != position.x || horizontalBar.position.y != position.y + height - th ||
      horizontalBar.width != width - vThick) {
    horizontalBar.SetSize(width - vThick, th);
    horizontalBar.SetPosition(position.x, position.y + height - th);
  }
  return was != horizontalBarShown;
}

void UIListBox::LayoutScrollBars() {
  RecomputeSpacing();
  // Each bar narrows the other's view: decide both again until neither
  // changes (two bars settle within two rounds), so the last round places
  // both for the final choice.
  for (int round = 0; round < 4; ++round) {
    // Take a height of 0.50, a header of 0.05, rows of 0.44 and columns too wide. The first round
    // shows just the horizontal bar; its 0.02 leaves 0.48 for 0.49, so the second shows the
    // vertical one, and the third finds no change.
    const bool verticalChanged = DecideVerticalBar();
    const bool horizontalChanged = DecideHorizontalBar();
    if (!verticalChanged && !horizontalChanged) break;
  }
  const float rowsBeyond = ContentHeight() - ViewHeight();
  // One arrow click moves one row: rows of 0.05 with 1.0 beyond the view give a step of 0.05,
  // which VerticalOffset turns back into 0.05.
  verticalBar.SetStep(rowsBeyond > 0.0f ? rowHeight / rowsBeyond : 0.0f);
  // One arrow click moves the columns one pixel.
  const float widthBeyond = ContentWidth() - ViewWidth();
  const float pixels = widthBeyond > 0.0f ? std::trunc(widthBeyond * float(ScreenPixelWidth())) : 0.0f;
  horizontalBar.SetStep(pixels > 0.0f ? 1.0f / pixels : 0.0f);
}

void UIListBox::LayoutSelectionBar() {
  // Hidden until proven visible, so each early return below leaves the bar undrawn.
  selectionBarVisible = false;
  if (selectionDisabled || selection < 0) return;
  const float rowsTop = position.y + headerHeight;
  const float viewBottom = position.y + height - (horizontalBarShown ? horizontalBar.thickness : 0.0f);
  const float top = rowsTop + float(selection) * rowHeight - VerticalOffset();
  const float bottom = top + rowHeight;
  if (bottom <= rowsTop || top >= viewBottom || !(rowHeight > 0.0f)) return;
  selectionBarVisible = true;
  const float cutTop = std::max(top, rowsTop), cutBottom = std::min(bottom, viewBottom);
  selectionBar.SetPosition(position.x, cutTop);
  selectionBar.SetSize(ViewWidth(), cutBottom - cutTop);
  selectionBar.SetColor(colors[kSelectionBarColor]);
  // Cuts the picture along with the bar instead of squeezing it. A row of 0.05 with 0.02 scrolled
  // under the header shows its picture from 0.4 to 1. The height test above rules out a division
  // by 0.
  selectionBar.CutPicture((cutTop - top) / rowHeight, (cutBottom - top) / rowHeight);
}

// ---------------------------------------------------------------- drawing

void UIListBox::Draw() {
  background.Draw(false);
  headerBar.Draw(false);
  // The selection bar goes over the background and under the texts; the scroll bars come last and
  // cover what reaches below them.
  if (!selectionDisabled && selection >= 0 && selectionBarVisible) selectionBar.Draw(false);
  const float x = position.x, y = position.y;
  const float right = x + width;
  const float rowsTop = y + headerHeight;
  for (uint32_t i = 0; i < columns.size(); ++i) {
    UIListColumn& c = columns[i];
    if (c.x + c.width < x || c.x + cellMarginX > right) continue;
    c.headerText.Draw();
    if (c.sortable && sortColumn == int32_t(i) && c.width > 2.0f * sortIndicatorMargin + sortIndicatorWidth) {
      UISprite& arrow = c.ascending ? ascendingArrow : descendingArrow;
      // The arrow is drawn whole or not at all, so it does not stick out of the box at either
      // side.
      if (arrow.x >= x && arrow.x + arrow.width <= right) arrow.Draw(false);
    }
    // Relies on the node LayoutRows remembered: a change to the row list must clear it or lay out
    // again before the next draw. Null draws no cells.
    auto* n = firstShownRow_;
    for (uint32_t r = 0; n && r < shownRows_; ++r, n = n->next) {
      UIListRow& row = *n->value;
      if (row.y + row.height < rowsTop || row.y + cellMarginY > y + height) continue;
      if (i < row.cellCount) row.cells[i].Draw();
    }
    if (c.x + c.width < right) c.separator.Draw(false);
  }
  if (verticalBarShown) verticalBar.Draw();
  if (horizontalBarShown) horizontalBar.Draw();
}

// ---------------------------------------------------------------- input

int32_t UIListBox::BoundaryAt(float x, float y) const {
  if (columns.empty() || y < position.y || y > position.y + height) return -1;
  // Goes from right to left, so where grab zones overlap the right column wins. A column dragged
  // down to no width can thus still be caught and pulled open again.
  for (uint32_t i = uint32_t(columns.size()); i-- > 0;) {
    const float edge = columns[i].x + columns[i].width;
    // The zone reaches a cell margin past both sides of the gap: an edge at 0.30 with spacing
    // 0.0025 and margin 0.01 is caught between 0.29 and 0.3125, cut to the box.
    const float from = std::max(edge - cellMarginX, position.x);
    const float to = std::min(position.x + width, edge + columnSpacing + cellMarginX);
    if (x > from && x < to) return int32_t(i);
  }
  return -1;
}

void UIListBox::UpdateHoverBoundary() {
  const int32_t b = BoundaryAt(lastPointerX, lastPointerY);
  const int32_t was = hoverBoundary;
  hoverBoundary = b;
  // Sliding straight from one edge to another sends no event; only coming onto an edge and leaving
  // the edges do.
  if (b >= 0 && was == -1) Notify(kEventListBoxColumnEdgeEnter, 0);
  else if (b == -1 && was >= 0) Notify(kEventListBoxColumnEdgeLeave, 0);
}

bool UIListBox::OnShownBar(float x, float y) const {
  return (verticalBarShown && verticalBar.HitTest(x, y)) || (horizontalBarShown && horizontalBar.HitTest(x, y));
}

bool UIListBox::AtOrBelowHorizontalBar(float y) const {
  // Tests y alone, so the corner between the two bars counts as well.
  return horizontalBarShown && y >= horizontalBar.position.y;
}

void UIListBox::SelectAtY(float y) {
  // A pitch of 0 (a descriptor may leave it so) picks no row.
  if (!(rowHeight > 0.0f)) return;
  // Distance from the top of row 0, scrolled part included: y 0.32 in a box at 0.10 with a header
  // of 0.05 and an offset of 0.20 gives 0.37, which is row 7 at a pitch of 0.05.
  const float from = y - (position.y + headerHeight) + VerticalOffset();
  if (from < 0.0f) return;
  const int32_t index = int32_t(std::trunc(from / rowHeight));
  if (index == selection) return;
  SetSelection(index);
  Notify(kEventListBoxRowPicked, 0);
}

// The order of the tests is the priority: bars, the strip beside them, column edges, rows, then
// header. An edge comes before the rows because it can be grabbed over the full height of the box.
void UIListBox::OnLButtonDown(float x, float y, uint32_t modifiers) {
  if (verticalBarShown && verticalBar.HitTest(x, y)) {
    verticalBar.OnLButtonDown(x, y, modifiers);
    // Captured so that a drag leaving the bar still reaches this box; OnLButtonUp gives the mouse
    // back.
    CaptureMouse();
    return;
  }
  if (horizontalBarShown && horizontalBar.HitTest(x, y)) {
    horizontalBar.OnLButtonDown(x, y, modifiers);
    CaptureMouse();
    return;
  }
  if (AtOrBelowHorizontalBar(y)) return;
  if (resizeAllowed && hoverBoundary >= 0) {
    resizingColumn = hoverBoundary;
    CaptureMouse();
    return;
  }
  if (y >= position.y + headerHeight) {
    if (!selectionDisabled) SelectAtY(y);
    return;
  }
  for (uint32_t i = 0; i < columns.size(); ++i) {
    // Columns run left to right, so the first one ending beyond x is the one hit, and a click in a
    // gap goes to the column after it. A column that cannot be sorted ends the search too.
    if (columns[i].x + columns[i].width <= x) continue;
    if (columns[i].sortable) SortByColumn(i);
    return;
  }
}

void UIListBox::OnLButtonUp(float x, float y, uint32_t modifiers) {
  resizingColumn = -1;
  // The bars hear of the release wherever it happens, because a drag may have ended far from them.
  if (verticalBarShown) verticalBar.OnLButtonUp(x, y, modifiers);
  if (horizontalBarShown) horizontalBar.OnLButtonUp(x, y, modifiers);
  ReleaseMouse();
}

void UIListBox::OnLDoubleClick(float x, float y, uint32_t) {
  if (OnShownBar(x, y) || AtOrBelowHorizontalBar(y)) return;
  if (hoverBoundary >= 0) {
    // On a column edge the double click fits the column to its contents and picks no row.
    AutoSizeColumn(uint32_t(hoverBoundary));
    return;
  }
  if (selectionDisabled) return;
  SelectAtY(y);
  if (selection >= 0) Notify(kEventListBoxActivated, 0);
}

void UIListBox::OnMouseMove(float x, float y, uint32_t modifiers) {
  if (resizingColumn >= 0) {
    // The width is measured from the column's left edge: a pointer at 0.45 over a column at 0.30
    // makes it 0.15, and one left of the column makes it 0.
    SetColumnWidth(uint32_t(resizingColumn), std::max(0.0f, x - columns[uint32_t(resizingColumn)].x));
    return;
  }
  for (UIScrollBar* bar : {&verticalBar, &horizontalBar}) {
    if (!(bar == &verticalBar ? verticalBarShown : horizontalBarShown)) continue;
    // A pressed bar gets the moves even when the pointer has left it, so the thumb drag goes on.
    if (bar->IsPressed()) {
      bar->OnMouseMove(x, y, modifiers);
      return;
    }
    if (bar->HitTest(x, y)) return;
  }
  if (AtOrBelowHorizontalBar(y)) return;
  // Remembered so LayoutColumns can check the hovered edge again without a mouse event.
  lastPointerX = x;
  lastPointerY = y;
  UpdateHoverBoundary();
}

void UIListBox::OnMouseWheel(int32_t delta) {
  if (delta == 0 || !verticalBarShown) return;
  // A positive delta scrolls up and a negative one down, one bar step, and so one row, per unit.
  for (int32_t i = 0; i < delta; ++i) verticalBar.StepBack();
  for (int32_t i = 0; i > delta; --i) verticalBar.StepForward();
}

void UIListBox::OnKeyHome(uint32_t) {
  if (!focused || selectionDisabled || selection < 0 || rowCount < 2) return;
  SetSelection(0);
  if (!verticalBarShown) return;
  verticalBar.SetValue(0.0f);
  // The new bar value shifts columns and rows but not the sizes, so the bars themselves are not
  // decided again.
  LayoutColumns();
  LayoutRows();
  LayoutSelectionBar();
}

void UIListBox::OnKeyEnd(uint32_t) {
  if (!focused || selectionDisabled || selection < 0 || rowCount < 2) return;
  SetSelection(int32_t(rowCount) - 1);
  if (!verticalBarShown) return;
  // At 1 the offset is the content height less the view, which puts the last row at the bottom
  // edge.
  verticalBar.SetValue(1.0f);
  LayoutColumns();
  LayoutRows();
  LayoutSelectionBar();
}

void UIListBox::KeyScroll(uint32_t row, float direction) {
  if (!verticalBarShown || !(rowHeight > 0.0f) || !IsRowOutOfView(row)) return;
  // One key step is one row of the rows beyond a view; with none beyond there is nothing to step.
  const float beyond = float(rowCount) - std::trunc(ViewHeight() / rowHeight + kWholeRowTolerance);
  if (!(beyond > 0.0f)) return;
  verticalBar.SetValue(ClampToUnit(verticalBar.GetValue() + direction / beyond));
  LayoutColumns();
  LayoutRows();
  LayoutSelectionBar();
}

void UIListBox::OnKeyUp(uint32_t) {
  if (!focused) return;
  // Without a selection the key scrolls instead. That includes a box with selecting disabled,
  // since disabling it clears the selection.
  if (selection < 0) {
    if (verticalBarShown) verticalBar.StepBack();
    return;
  }
  if (selection == 0) return;
  SetSelection(selection - 1);
  // The selection already names the new row, and the view moves just when that row is not fully
  // visible.
  KeyScroll(uint32_t(selection), -1.0f);
}

void UIListBox::OnKeyDown(uint32_t) {
  if (!focused) return;
  if (selection < 0) {
    if (verticalBarShown) verticalBar.StepForward();
    return;
  }
  // The last row stays selected; there is no wrapping round to the first.
  if (uint32_t(selection) + 1 >= rowCount) return;
  SetSelection(selection + 1);
  KeyScroll(uint32_t(selection), 1.0f);
}

void UIListBox::OnKeyLeft(uint32_t) {
  if (focused && horizontalBarShown) horizontalBar.StepBack();
}

void UIListBox::OnKeyRight(uint32_t) {
  if (focused && horizontalBarShown) horizontalBar.StepForward();
}

void UIListBox::OnKeyEnter(uint32_t) {
  if (focused && !selectionDisabled && selection >= 0) Notify(kEventListBoxActivated, 0);
}

void UIListBox::OnScrollBarAction(UIScrollBar* bar, int32_t action, float value) {
  if (!bar) return;
  // Column scrolling concerns the horizontal bar alone; other bar actions take the base's way and
  // then share the layout below.
  if (bar != &horizontalBar || !columnScroll) {
    UIWidget::OnScrollBarAction(bar, action, value);
  } else {
    const int32_t before = firstColumn;
    if (action == 1 && firstColumn < int32_t(columns.size()) - 1) ++firstColumn;
    if (action == 0 && firstColumn > 0) --firstColumn;
    // A thumb drag moves no column.
    if (firstColumn == before) return;
    float skipped = 0.0f;
    // Adds up the columns scrolled past: widths 0.2 and 0.3 with spacing 0.0025 give 0.505.
    // Divided by what lies beyond the view, this is the value HorizontalOffset turns back into
    // 0.505, so the next column starts at the left edge unless the clamp stops it.
    for (int32_t i = 0; i < firstColumn; ++i) skipped += columns[uint32_t(i)].width + columnSpacing;
    const float beyond = ContentWidth() - ViewWidth();
    bar->SetValue(beyond > 0.0f ? ClampToUnit(skipped / beyond) : 0.0f);
  }
  LayoutColumns();
  LayoutRows();
  LayoutSelectionBar();
}
