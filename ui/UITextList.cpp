/*
 * Turns a list of text items into rows that scroll behind a clip rectangle: one selectable row per
 * item, or, in text mode, each item wrapped into as many rows as it needs. Geometry changes end in
 * Rebuild, which brings the rows up to date with the items, decides the scroll bars, clips and
 * then calls PlaceRows; scrolling calls PlaceRows alone. syncedItems_ counts the leading items
 * whose rows still stand, so a change to an item calls Unsync with its index before Rebuild.
 * Selection changes recolour an item and its row in place. Draw starts from the nodes PlaceRows
 * left behind, so rows and items must not change without a new placement.
 */
#include "ui/UITextList.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_TextTable.h"
#include "platform/AppWindow.h"
#include "ui/UIAnimationUse.h"
#include "ui/FontCache.h"
#include "ui/UIClipboard.h"
#include "ui/UIScreen.h"
#include "ui/UITextListDescriptor.h"

namespace {

constexpr uint32_t kCtrl = platform::kModLeftControl | platform::kModRightControl;
// The part of a row below which a scroll offset counts as whole rows.
constexpr float kRowTolerance = 1.0e-3f;

// Guards the casts to UITextListDescriptor below; a null descriptor fails it as well.
bool IsListDescriptor(const UIWidgetDescriptor* d) {
  return d && (d->GetType() == kWidgetTextList || d->GetType() == kWidgetDropDownList);
}

UIWidgetDescriptor* ListKeyEvaluator(const UIWidgetDescriptor* d) { return const_cast<UIWidgetDescriptor*>(d); }

}  // namespace

UITextList::UITextList() {
  items.Init(8, 32);
  rows.Init(8, 32);
  verticalBar.SetOwnerWidget(this);
  horizontalBar.SetOwnerWidget(this);
  verticalBar.SetVertical(true);
}

// The default constructor runs first, so the handles CopyFrom compares and releases already hold
// their initial values.
UITextList::UITextList(const UITextList& o) : UITextList() { CopyFrom(o); }

// CopyFrom copies the other list's items over this one's, so assigning a list to itself is kept
// out.
UITextList& UITextList::operator=(const UITextList& o) {
  if (&o != this) CopyFrom(o);
  return *this;
}

void UITextList::CopyFrom(const UITextList& o) {
  UIWidget::operator=(o);
  // The bars copy their pictures by index; their owner stays this list.
  verticalBar = o.verticalBar;
  horizontalBar = o.horizontalBar;
  verticalBar.SetOwnerWidget(this);
  horizontalBar.SetOwnerWidget(this);
  // The background assignment below overwrites the sprite whole. The handle this list holds is put
  // back, and SetBackgroundImage then exchanges it only when the image index differs.
  const uint32_t heldBackground = backgroundHandle;
  background = o.background;
  background.SetAnimation(heldBackground);
  scrollBarOnLeft = o.scrollBarOnLeft;
  textMode = o.textMode;
  selectOnHover = o.selectOnHover;
  multiSelect = o.multiSelect;
  textColor = o.textColor;
  disabledTextColor = o.disabledTextColor;
  selectedTextColor = o.selectedTextColor;
  selectionColor = o.selectionColor;
  marginX = o.marginX;
  marginY = o.marginY;
  textHeight = o.textHeight;
  rowHeight = o.rowHeight;
  hAlign = o.hAlign;
  vAlign = o.vAlign;
  verticalRange = o.verticalRange;
  horizontalRange = o.horizontalRange;
  keepItemColors = o.keepItemColors;
  widestRow = o.widestRow;
  topOffset = o.topOffset;
  maxHeight = o.maxHeight;
  dragSelect = o.dragSelect;
  // A drag belongs to the list that received the press, so the copy starts without one.
  dragging = false;
  SetBackgroundImage(o.backgroundImage);
  // Glyphs point into the font's pages: the copy takes its own use of the
  // same font first, so the copied runs stay valid.
  if (o.fontIndex != fontIndex) {
    // ReleaseFont takes the font off this list's present items and drops its rows before giving
    // the font back; those items are replaced further down.
    ReleaseFont();
    fontIndex = o.fontIndex;
    if (fontIndex >= 0) fontHandle = FontCache::Instance().Get(uint32_t(fontIndex));
  }
  // Copied runs carry the source's font handle. They are set to this list's handle below only when
  // the two differ.
  const bool sameFont = fontHandle == o.fontHandle;
  o.items.CopyTo(items);
  // The copied items keep their selected flags, so the hint about them has to come along.
  maybeSelected_ = o.maybeSelected_;
  // Rows are not copied. Every row cache is emptied here and the Rebuild at the end makes the rows
  // from the copied items.
  syncedItems_ = 0;
  rows.RemoveAll();
  itemRows_.clear();
  fullLines_.clear();
  clippedRows_ = 0;
  wrapWidth_ = fullWidth_ = -1.0f;
  for (auto* n = items.Head(); n; n = n->next) {
    if (!sameFont) n->value.text.SetFont(fontHandle);
    n->value.highlight.SetAnimation(0);
  }
  // A source index of -1 differs from -2 as well, so SetSelectionImage does its full work for a
  // list without a selection image too.
  const int32_t selection = o.selectionImage;
  selectionImage = -2;  // forces the highlights onto this list's own use
  RetakeAnimationUse(selectionHandle, -1);
  SetSelectionImage(selection);
  verticalBarShown = horizontalBarShown = false;
  Rebuild();
}

UITextList::~UITextList() { UITextList::ReleaseResources(); }

// A descriptor of another type is accepted without touching the bars. When either bar refuses its
// record the descriptor is cleared, so ApplyDescriptor and Animate do not go on with half an
// attachment.
bool UITextList::Attach(const UIWidgetDescriptor* d) {
  if (!UIWidget::Attach(d)) return false;
  if (!IsListDescriptor(d)) return true;
  const auto& list = *static_cast<const UITextListDescriptor*>(d);
  if (!verticalBar.Attach(&list.verticalBar) || !horizontalBar.Attach(&list.horizontalBar)) {
    descriptor = nullptr;
    return false;
  }
  verticalBar.SetVertical(true);
  horizontalBar.SetVertical(false);
  Rebuild();
  return true;
}

void UITextList::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (!IsListDescriptor(descriptor)) return;
  const auto& d = *static_cast<const UITextListDescriptor*>(descriptor);
  verticalBar.ApplyDescriptor();
  horizontalBar.ApplyDescriptor();
  // Each bar's role is fixed by where the list puts it, whatever its record says.
  verticalBar.SetVertical(true);
  horizontalBar.SetVertical(false);
  // With a text table the items are replaced by the record's; with id 0 the present items stay.
  // Each item's value is its text id, which ApplyTextTable relies on to look the text up again.
  if (GetTextTableId() != 0) {
    Clear();
    const Z_TextTable* table = owner->GetTextTable();
    for (const auto* n = d.itemTextIds.Head(); n; n = n->next) {
      Z_String text;
      // An id without a text still gets an item, an empty one, so item indexes keep matching the
      // order of the ids.
      if (!Z_TextTable::GetText(table, n->value, text)) text.Clear();
      AddItem(text, int32_t(n->value));
    }
  }
  SetScrollBarOnLeft(d.scrollBarOnLeft != 0);
  SetTextMode(d.textMode != 0);
  selectOnHover = d.selectOnHover != 0;
  multiSelect = d.multiSelect != 0;
  SetMarginX(d.marginX);
  SetMarginY(d.marginY);
  SetTextHeight(d.textHeight);
  SetRowHeight(d.rowHeight);
  SetHAlign(int32_t(d.horizontalAlign));
  SetVAlign(int32_t(d.verticalAlign));
  SetBackgroundImage(d.backgroundImage);
  SetSelectionImage(d.selectionImage);
  SetFontIndex(d.fontIndex);
  // The setters return early on unchanged values, so this call makes sure sizes the bars took from
  // their records reach the layout.
  Rebuild();
}

void UITextList::ReleaseFont() {
  // The runs' glyphs point into the font's pages, which its last use frees.
  if (fontHandle) {
    for (auto* n = items.Head(); n; n = n->next) n->value.text.SetFont(0);
    rows.RemoveAll();
    // The rows are gone, so the next Rebuild has to start from the first item.
    Unsync(0);
    FontCache::Instance().Release(fontHandle);
  }
  fontHandle = 0;
}

// Sprites lose their animation and runs their font here, so none keeps a handle whose use has been
// given back.
void UITextList::ReleaseResources() {
  RetakeAnimationUse(backgroundHandle, -1);
  background.SetAnimation(0);
  RetakeAnimationUse(selectionHandle, -1);
  for (auto* n = items.Head(); n; n = n->next) n->value.highlight.SetAnimation(0);
  ReleaseFont();
  // The indexes go with the uses, so setting them again takes new ones.
  backgroundImage = selectionImage = fontIndex = -1;
  verticalBar.ReleaseResources();
  horizontalBar.ReleaseResources();
}

void UITextList::Update(uint32_t now) {
  UIWidget::Update(now);
  background.animation.Update(now);
  // With a zero handle the highlights have no animation to advance. Otherwise every item's
  // highlight advances, selected or not.
  if (selectionHandle)
    for (auto* n = items.Head(); n; n = n->next) n->value.highlight.animation.Update(now);
  if (verticalBarShown) verticalBar.Update(now);
  if (horizontalBarShown) horizontalBar.Update(now);
}

void UITextList::Animate(float t) {
  UIWidget::Animate(t);
  if (!descriptor) return;
  UIWidgetDescriptor* d = ListKeyEvaluator(descriptor);
  // The order here is the key index: 0 text, 1 disabled text, 2 selected text, 3 highlight. The
  // slots start from the current colours, so one left alone by the evaluation changes nothing.
  Z_Color c[4] = {textColor, disabledTextColor, selectedTextColor, selectionColor};
  for (uint32_t i = 0; i < 4; ++i) d->EvaluateKeyColor(t, i, c[i]);
  SetTextColor(c[0]);
  SetDisabledTextColor(c[1]);
  SetSelectedTextColor(c[2]);
  SetSelectionColor(c[3]);
  verticalBar.Animate(t);
  horizontalBar.Animate(t);
  Rebuild();
}

void UITextList::SetOwner(UIScreen* screen) {
  UIWidget::SetOwner(screen);
  verticalBar.SetOwner(screen);
  horizontalBar.SetOwner(screen);
}

// Bars, clip rectangle and rows are all held in screen positions, so a move needs the whole layout
// again, not just the background.
void UITextList::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  background.SetPosition(x, y + topOffset);
  Rebuild();
}

void UITextList::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  // Rebuild sets this size once more after the bars are decided, since the effective height can
  // include the horizontal bar.
  background.SetSize(w, EffectiveHeight());
  Rebuild();
}

// The widget colour tints only the background. Set while disabled, it is kept and shows when
// Enable puts it back.
void UITextList::SetColor(const Z_Color& c) {
  color = c;
  if (!disabled) background.SetColor(c);
}

void UITextList::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) background.SetColor(c);
}

// Drawing goes from back to front: background, highlights, text, then the bars, so a highlight
// never covers its own text.
void UITextList::Draw() {
  background.Draw(false);
  if (!textMode) {
    // In list mode item i owns row i, so walking visibleRowCount items from the first visible one
    // meets the same rows as the text loop below.
    auto* item = firstItemNode_;
    for (uint32_t i = 0; item && i < visibleRowCount; ++i, item = item->next)
      if (item->value.selected) item->value.highlight.Draw(false);
  }
  auto* row = firstRowNode_;
  for (uint32_t i = 0; row && i < visibleRowCount; ++i, row = row->next) row->value.Draw();
  if (verticalBarShown) verticalBar.Draw();
  if (horizontalBarShown) horizontalBar.Draw();
}

// Heights are fractions of the render size, so each run is given the same height again for the new
// size. Text is not wrapped again; the rows are only placed.
void UITextList::OnScreenResize() {
  background.Relayout();
  for (auto* n = items.Head(); n; n = n->next) {
    n->value.text.SetHeight(textHeight);
    n->value.highlight.Relayout();
  }
  for (auto* n = rows.Head(); n; n = n->next) n->value.SetHeight(textHeight);
  verticalBar.OnScreenResize();
  horizontalBar.OnScreenResize();
  PlaceRows();
}

// Disabled wins over selected, and selected over the item's own colour. With keepItemColors a
// selected item keeps its own colour and only the highlight marks it.
Z_Color UITextList::ItemTextColor(const UITextListItem& item) const {
  if (disabled) return disabledTextColor;
  if (item.selected && !keepItemColors) return selectedTextColor;
  return item.text.itemColor;
}

void UITextList::ColorItem(uint32_t index, UITextListItem& item) {
  const Z_Color c = ItemTextColor(item);
  item.text.SetColor(c);
  // In text mode one item may own several rows or none, so an item index does not name a row.
  if (textMode) return;
  if (UIText* row = MutableRow(index)) row->SetColor(c);
}

void UITextList::Enable() {
  if (!disabled) return;
  UIWidget::Enable();
  background.SetColor(color);
  uint32_t i = 0;
  // List rows go through ColorItem, so a selected item comes back in the selected colour, not in
  // its own.
  for (auto* n = items.Head(); n; n = n->next, ++i) {
    n->value.highlight.SetColor(selectionColor);
    if (!textMode) ColorItem(i, n->value);
  }
  // Text rows cannot be reached by item index, so each returns to the itemColor it carries.
  if (textMode)
    for (auto* n = rows.Head(); n; n = n->next) n->value.SetColor(n->value.itemColor);
}

// Only the drawn colours change. Every itemColor stays as it was, which is what lets Enable
// restore them.
void UITextList::Disable() {
  if (disabled) return;
  UIWidget::Disable();
  background.SetColor(disabledColor);
  for (auto* n = items.Head(); n; n = n->next) {
    n->value.highlight.SetColor(disabledColor);
    n->value.text.SetColor(disabledTextColor);
  }
  for (auto* n = rows.Head(); n; n = n->next) n->value.SetColor(disabledTextColor);
}

void UITextList::FocusGained() {
  UIWidget::FocusGained();
  Notify(kEventTextListFocusGained, 0);
}

void UITextList::FocusLost() {
  UIWidget::FocusLost();
  Notify(kEventTextListFocusLost, 0);
}

// The edges count as inside. The height is the effective one, so a list with a maxHeight is hit
// only as far down as its rows reach.
bool UITextList::HitTest(float x, float y) const {
  const float top = position.y + topOffset;
  return x >= position.x && x <= position.x + width && y >= top && y <= top + EffectiveHeight();
}

// Rectangles that merely touch count as intersecting.
bool UITextList::IntersectsRect(float left, float top, float right, float bottom) const {
  const float y0 = position.y + topOffset, y1 = y0 + EffectiveHeight();
  return !(position.x + width < left || right < position.x || y1 < top || bottom < y0);
}

// All or nothing: every text is looked up before any item is changed, so one missing id leaves the
// whole list in its old language.
void UITextList::ApplyTextTable(const Z_TextTable* table) {
  if (!table) return;
  std::vector<Z_String> texts;
  texts.reserve(items.Count());
  for (auto* n = items.Head(); n; n = n->next) {
    texts.emplace_back();
    if (!Z_TextTable::GetText(table, uint32_t(n->value.value), texts.back())) return;
  }
  size_t i = 0;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetText(texts[i++]);
  Unsync(0);
  Rebuild();
}

// Rows and bars keep their sizes when a bar moves, so placing the rows from the bar's new value is
// enough.
void UITextList::OnScrollBarAction(UIScrollBar* bar, int32_t action, float value) {
  UIWidget::OnScrollBarAction(bar, action, value);
  PlaceRows();
}

// ---------------------------------------------------------------- items

int32_t UITextList::AddItem(const Z_String& text, int32_t value) {
  return AddItemWithColor(text, textColor, value);
}

// Returns the new item's index, or -1 when no node could be added.
int32_t UITextList::AddItemWithColor(const Z_String& text, const Z_Color& c, int32_t value) {
  // Built in its node: a finished item copied in would copy its glyphs once more.
  auto* node = items.AddTail(UITextListItem());
  if (!node) return -1;
  UITextListItem& item = node->value;
  item.value = value;
  item.text.SetFont(fontHandle);
  item.text.SetHeight(textHeight);
  item.text.SetHAlign(hAlign);
  item.text.SetVAlign(vAlign);
  // The drawn colour and the item's own are kept apart: a disabled list draws the disabled colour
  // while itemColor remembers what to return to.
  item.text.SetColor(disabled ? disabledTextColor : c);
  item.text.itemColor = c;
  // ApplyClip hands the rectangle to items only when it changes, so a new item has to start with
  // the current one.
  item.text.SetClipRect(clip_);
  item.text.SetText(text);
  item.highlight.SetColor(disabled ? disabledColor : selectionColor);
  item.highlight.SetAnimation(selectionHandle);
  // There is no Unsync here: existing rows stay valid and only the new item gets rows, which keeps
  // filling a list cheap.
  Rebuild();
  return int32_t(items.Count() - 1);
}

bool UITextList::RemoveItem(uint32_t index) {
  auto* n = items.Head();
  for (uint32_t i = 0; n && i < index; ++i) n = n->next;
  if (!n) return false;
  items.Remove(n);
  // Later items move down by one, so their rows no longer match. Removing item 3 of 10 keeps the
  // rows of items 0 to 2.
  Unsync(index);
  Rebuild();
  return true;
}

void UITextList::SetItem(uint32_t index, const Z_String& text, int32_t value) {
  UITextListItem* item = MutableItem(index);
  if (!item) return;
  item->text.SetText(text);
  item->value = value;
  Unsync(index);
  Rebuild();
}

bool UITextList::GetItemText(uint32_t index, Z_String& out) const {
  const UITextListItem* item = ItemAt(index);
  if (!item) return false;
  out = item->text.text;
  return true;
}

// itemColor is set first because ItemTextColor reads it. Rows are copies of the item's text, so
// they are made again to pick the colour up.
void UITextList::SetItemColor(uint32_t index, const Z_Color& c) {
  UITextListItem* item = MutableItem(index);
  if (!item) return;
  item->text.itemColor = c;
  item->text.SetColor(ItemTextColor(*item));
  Unsync(index);
  Rebuild();
}

// User data is refused in text mode, for reading as well as writing.
void UITextList::SetItemData(uint32_t index, void* data) {
  UITextListItem* item = textMode ? nullptr : MutableItem(index);
  if (item) item->userData = data;
}

bool UITextList::GetItemData(uint32_t index, void*& out) const {
  const UITextListItem* item = textMode ? nullptr : ItemAt(index);
  if (!item) return false;
  out = item->userData;
  return true;
}

void UITextList::Clear() {
  items.RemoveAll();
  Unsync(0);
  Rebuild();
}

// Walks from the head, so the cost grows with the index; an index past the end gives null.
const UITextListItem* UITextList::ItemAt(uint32_t index) const {
  auto* n = items.Head();
  for (uint32_t i = 0; n && i < index; ++i) n = n->next;
  return n ? &n->value : nullptr;
}

UITextListItem* UITextList::MutableItem(uint32_t index) { return const_cast<UITextListItem*>(ItemAt(index)); }

const UIText* UITextList::RowAt(uint32_t index) const {
  auto* n = rows.Head();
  for (uint32_t i = 0; n && i < index; ++i) n = n->next;
  return n ? &n->value : nullptr;
}

UIText* UITextList::MutableRow(uint32_t index) { return const_cast<UIText*>(RowAt(index)); }

// The mark only moves down: after Unsync(4), Unsync(7) leaves it at 4. The rows themselves stay
// until TrimRows runs in the next Rebuild.
void UITextList::Unsync(uint32_t fromItem) { syncedItems_ = std::min(syncedItems_, fromItem); }

// ---------------------------------------------------------------- selection

void UITextList::SetSelection(int32_t index) {
  // Out-of-range indexes are clamped: with 5 items, 9 selects item 4 and -7 clears. An empty list
  // has last at -1, so every index clears.
  if (textMode) return;
  const int32_t last = int32_t(items.Count()) - 1;
  index = index < -1 ? -1 : (index > last ? last : index);
  // Read before clearing, because the notices below depend on a change. Selecting the first
  // selected row again sends nothing, nor does clearing an empty selection.
  const int32_t before = FirstSelected();
  ClearSelection();
  if (index != -1) SelectRow(uint32_t(index));
  if (index == -1) {
    if (before != -1) Notify(kEventTextListSelectionCleared, 0);
  } else if (index != before) {
    Notify(kEventTextListSelectionChanged, 0);
  }
}

// Sends no notice; the callers do. An index past the end leaves the selection as it is. Without
// multiSelect, any other selected item is deselected in the same walk.
void UITextList::SelectRow(uint32_t index) {
  if (textMode || index >= items.Count()) return;
  uint32_t i = 0;
  for (auto* n = items.Head(); n; n = n->next, ++i) {
    if (i == index) {
      n->value.selected = true;
      // A hint that spares PlaceSelectionBars its walk. DeselectRow and RemoveItem leave it set
      // even if nothing is selected any more; ClearSelection resets it.
      maybeSelected_ = true;
      ColorItem(i, n->value);
    } else if (!multiSelect && n->value.selected) {
      n->value.selected = false;
      ColorItem(i, n->value);
    }
  }
  // Highlights of unselected items are not kept in place while scrolling, so a newly selected one
  // has to be placed now.
  PlaceSelectionBars();
}

void UITextList::DeselectRow(uint32_t index) {
  UITextListItem* item = textMode ? nullptr : MutableItem(index);
  if (!item || !item->selected) return;
  item->selected = false;
  ColorItem(index, *item);
  PlaceSelectionBars();
}

// Highlights need no placing here, since Draw skips those of unselected items.
void UITextList::ClearSelection() {
  if (textMode) return;
  uint32_t i = 0;
  for (auto* n = items.Head(); n; n = n->next, ++i) {
    if (!n->value.selected) continue;
    n->value.selected = false;
    ColorItem(i, n->value);
  }
  maybeSelected_ = false;
}

bool UITextList::IsSelected(uint32_t index) const {
  const UITextListItem* item = ItemAt(index);
  return item && item->selected;
}

int32_t UITextList::FirstSelected() const {
  int32_t i = 0;
  for (auto* n = items.Head(); n; n = n->next, ++i)
    if (n->value.selected) return i;
  return -1;
}

uint32_t UITextList::SelectedCount() const {
  uint32_t count = 0;
  for (auto* n = items.Head(); n; n = n->next) count += n->value.selected ? 1 : 0;
  return count;
}

bool UITextList::GetSelectedText(Z_String& out) const {
  const int32_t first = FirstSelected();
  return first >= 0 && GetItemText(uint32_t(first), out);
}

// The horizontal position plays no part. toggle changes one row and keeps the others, so callers
// pass it only with multiSelect.
void UITextList::SelectAt(float, float y, bool toggle) {
  const uint32_t count = items.Count();
  // A point under the last row clears the selection: with the first row at 0.1 and 4 rows of 0.05
  // that is anything past 0.3. The notice goes out even when nothing was selected.
  if (y > position.y + marginY + topOffset + rowHeight * float(count)) {
    ClearSelection();
    Notify(kEventTextListSelectionCleared, 0);
    return;
  }
  // A zero pitch picks no row, and neither does a point above the first row
  // or past the last (the top margin, rounding at full scroll).
  const float below = y - firstRowY;
  // Written as negated comparisons so that a value that is not a number returns here too.
  if (!(rowHeight > 0.0f) || !(below >= 0.0f)) return;
  // firstRowY is the scrolled top of item 0, so this gives the item index at any scroll position:
  // with firstRowY 0.1, pitch 0.05 and y 0.23 it is 2.6, so item 2.
  const float at = std::trunc(below / rowHeight);
  // Compared as floats before the cast, because converting a float too large for uint32_t is
  // undefined.
  if (!(at < float(count))) return;
  const uint32_t index = uint32_t(at);
  if (toggle) {
    if (IsSelected(index)) DeselectRow(index);
    else SelectRow(index);
    Notify(kEventTextListSelectionChanged, 0);
    return;
  }
  // A click on the only selected row sends no notice. With several selected, a plain click on one
  // of them reduces the selection to it.
  if (IsSelected(index) && (!multiSelect || SelectedCount() <= 1)) return;
  ClearSelection();
  SelectRow(index);
  Notify(kEventTextListSelectionChanged, 0);
}

// ---------------------------------------------------------------- style

void UITextList::SetTextColor(const Z_Color& c) {
  // Returning on an unchanged colour matters: Animate calls this at each step, and going on would
  // overwrite colours given by SetItemColor.
  if (c.argb == textColor.argb) return;
  textColor = c;
  if (disabled) return;
  for (auto* n = items.Head(); n; n = n->next) {
    n->value.text.itemColor = c;
    n->value.text.SetColor(c);
  }
  for (auto* n = rows.Head(); n; n = n->next) {
    n->value.itemColor = c;
    n->value.SetColor(c);
  }
}

void UITextList::SetDisabledTextColor(const Z_Color& c) {
  if (c.argb == disabledTextColor.argb) return;
  disabledTextColor = c;
  if (!disabled) return;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetColor(c);
  for (auto* n = rows.Head(); n; n = n->next) n->value.SetColor(c);
}

void UITextList::SetSelectedTextColor(const Z_Color& c) {
  if (c.argb == selectedTextColor.argb) return;
  selectedTextColor = c;
  const int32_t first = FirstSelected();
  if (first >= 0 && !keepItemColors) ColorItem(uint32_t(first), *MutableItem(uint32_t(first)));
}

void UITextList::SetSelectionColor(const Z_Color& c) {
  if (c.argb == selectionColor.argb) return;
  selectionColor = c;
  // While disabled the highlights show disabledColor; Enable gives them the new colour.
  if (disabled) return;
  for (auto* n = items.Head(); n; n = n->next) n->value.highlight.SetColor(c);
}

void UITextList::SetMarginX(float m) {
  if (m == marginX) return;
  marginX = m;
  Rebuild();
}

void UITextList::SetMarginY(float m) {
  if (m == marginY) return;
  marginY = m;
  Rebuild();
}

// The pitch does not alter the rows' text, so nothing is unsynced. In text mode SyncTextRows finds
// out for itself whether the new pitch changes the wrap width.
void UITextList::SetRowHeight(float h) {
  if (h == rowHeight) return;
  rowHeight = h;
  Rebuild();
}

void UITextList::SetTextHeight(float h) {
  if (h == textHeight) return;
  textHeight = h;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetHeight(h);
  // Row widths and line breaks both follow the text height, so no row can be kept.
  Unsync(0);
  Rebuild();
}

// Alignment changes neither row widths nor line breaks, so the rows are updated where they are and
// only need new anchor points.
void UITextList::SetHAlign(int32_t align) {
  if (align == hAlign) return;
  hAlign = align;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetHAlign(align);
  for (auto* n = rows.Head(); n; n = n->next) n->value.SetHAlign(align);
  PlaceRows();
}

void UITextList::SetVAlign(int32_t align) {
  if (align == vAlign) return;
  vAlign = align;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetVAlign(align);
  for (auto* n = rows.Head(); n; n = n->next) n->value.SetVAlign(align);
  PlaceRows();
}

void UITextList::SetBackgroundImage(int32_t index) {
  if (index == backgroundImage) return;
  backgroundImage = index;
  RetakeAnimationUse(backgroundHandle, index);
  background.SetAnimation(backgroundHandle);
}

void UITextList::SetSelectionImage(int32_t index) {
  if (index == selectionImage) return;
  selectionImage = index;
  RetakeAnimationUse(selectionHandle, index);
  // All highlights share the one use this list holds, so each must switch as soon as the handle
  // changes.
  for (auto* n = items.Head(); n; n = n->next) n->value.highlight.SetAnimation(selectionHandle);
  PlaceSelectionBars();
}

void UITextList::SetFontIndex(int32_t index) {
  if (index == fontIndex) return;
  // The new font is taken before the old is given back, so a run never
  // points at a freed page.
  const uint32_t newHandle = index >= 0 ? FontCache::Instance().Get(uint32_t(index)) : 0;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetFont(newHandle);
  // The rows are copies that still point into the old font's pages, so they go before the old font
  // is released.
  rows.RemoveAll();
  Unsync(0);
  if (fontHandle) FontCache::Instance().Release(fontHandle);
  fontHandle = newHandle;
  fontIndex = index;
  Rebuild();
}

void UITextList::SetScrollBarOnLeft(bool on) {
  if (on == scrollBarOnLeft) return;
  scrollBarOnLeft = on;
  Rebuild();
}

void UITextList::SetTextMode(bool on) {
  if (on == textMode) return;
  // ClearSelection does nothing in text mode, so it has to run before the flag is set.
  if (on) ClearSelection();
  textMode = on;
  // Rows change between one per item and one per wrapped line, so none can be reused.
  Unsync(0);
  Rebuild();
}

// ---------------------------------------------------------------- measures

float UITextList::ContentHeight() const {
  return rowHeight * float(rows.Count()) + (horizontalBarShown ? horizontalBar.height : 0.0f);
}

// A maxHeight of zero means the fixed height. With maxHeight 0.4, 5 rows of 0.05 give a box of
// 0.25, while 10 rows are held at 0.4.
float UITextList::EffectiveHeight() const {
  return maxHeight != 0.0f ? std::min(maxHeight, ContentHeight()) : height;
}

// Depends on horizontalBarShown, so its value can change in the middle of Rebuild. It is negative
// when the margins exceed the height, and users that need a size clamp it.
float UITextList::ViewHeight() const {
  return EffectiveHeight() - 2.0f * marginY - (horizontalBarShown ? horizontalBar.height : 0.0f);
}

float UITextList::ViewWidth() const {
  return width - 2.0f * marginX - (verticalBarShown ? verticalBar.width : 0.0f);
}

float UITextList::ViewTop() const { return position.y + topOffset + marginY; }

// ---------------------------------------------------------------- layout

void UITextList::TrimRows() {
  // Counts the rows owned by the items still in sync and drops the rest from the tail. With
  // itemRows_ of 1, 3, 2 and two items in sync, 4 rows stay and 2 go.
  uint32_t keep = 0;
  for (uint32_t i = 0; i < syncedItems_ && i < itemRows_.size(); ++i) keep += itemRows_[i];
  itemRows_.resize(std::min<size_t>(syncedItems_, itemRows_.size()));
  while (rows.Count() > keep) rows.Remove(rows.Tail());
  clippedRows_ = std::min(clippedRows_, keep);
  // A removed row may have been the widest, so the maximum is taken again over those left.
  widestRow = 0.0f;
  for (auto* n = rows.Head(); n; n = n->next) widestRow = std::max(widestRow, n->value.width);
}

void UITextList::SyncListRows() {
  // True when items were only appended since the last sync. Trimming, and with it the walk over
  // all rows for the widest, is then skipped.
  const bool grew = syncedItems_ == itemRows_.size() && rows.Count() == syncedItems_;
  if (!grew) TrimRows();
  // Walk back from the end to the first item without a row: usually the one just added.
  auto* n = items.Tail();
  // Stops on the item at index syncedItems_: with 10 items and 7 in sync it steps back twice from
  // item 9 to item 7.
  for (uint32_t i = items.Count(); n && i > syncedItems_ + 1; --i) n = n->prev;
  for (; n && syncedItems_ < items.Count(); n = n->next, ++syncedItems_) {
    rows.AddTail(n->value.text);
    itemRows_.push_back(1);
    widestRow = std::max(widestRow, n->value.text.width);
  }
}

// Words wider than w are cut, so a long word still fits the view. The number of lines goes back
// through lines for itemRows_, which TrimRows later sums.
void UITextList::AppendWrapped(const UIText& text, float w, uint32_t& lines) {
  Z_ValueList<UIText> wrapped;
  wrapped.Init(4, 8);
  text.WrapLines(w, wrapped, true);
  lines = wrapped.Count();
  for (auto* l = wrapped.Head(); l; l = l->next) {
    rows.AddTail(l->value);
    widestRow = std::max(widestRow, l->value.width);
  }
}

void UITextList::SyncTextRows() {
  // The lines each item takes at the full width decide the vertical bar;
  // the rows are wrapped at the width left beside the bar when it shows.
  const float fullWidth = width - 2.0f * marginX;
  const float narrowWidth = fullWidth - verticalBar.width;
  // Line counts at the full width are cached per item and hold only for that width.
  if (fullWidth != fullWidth_ || fullLines_.size() > items.Count()) {
    fullLines_.clear();
    fullLineCount_ = 0;
    fullWidth_ = fullWidth;
  }
  // Counts from the first changed item on are taken out of the total. With counts 2, 1, 3 and one
  // item in sync, the total falls from 6 to 2.
  if (syncedItems_ < fullLines_.size()) {
    for (size_t i = syncedItems_; i < fullLines_.size(); ++i) fullLineCount_ -= fullLines_[i];
    fullLines_.resize(syncedItems_);
  }
  {
    // Items whose count is still cached are passed over; only the rest are wrapped for counting.
    auto* n = items.Head();
    for (size_t i = 0; n && i < fullLines_.size(); ++i) n = n->next;
    Z_ValueList<UIText> wrapped;
    wrapped.Init(4, 8);
    for (; n; n = n->next) {
      n->value.text.WrapLines(fullWidth, wrapped, true);
      fullLines_.push_back(wrapped.Count());
      fullLineCount_ += wrapped.Count();
    }
  }
  // The count at the full width decides, whichever width the present rows were wrapped at. A view
  // of 0.3 with rows of 0.05 holds 6 lines; a seventh brings the bar and the narrower wrap.
  const bool overflow = ViewHeight() < rowHeight * float(fullLineCount_);
  const float wrapWidth = overflow ? narrowWidth : fullWidth;
  // A new wrap width voids every row but not the full-width counts. Those were trimmed above, so
  // calling Unsync earlier would throw them away for nothing.
  if (wrapWidth != wrapWidth_) {
    Unsync(0);
    wrapWidth_ = wrapWidth;
  }
  TrimRows();
  auto* n = items.Head();
  for (uint32_t i = 0; n && i < syncedItems_; ++i) n = n->next;
  for (; n; n = n->next, ++syncedItems_) {
    uint32_t lines = 0;
    AppendWrapped(n->value.text, wrapWidth, lines);
    itemRows_.push_back(lines);
  }
}

void UITextList::DecideVerticalBar() {
  const float viewHeight = ViewHeight();
  const uint32_t count = rows.Count();
  verticalBarShown = viewHeight < rowHeight * float(count);
  if (verticalBarShown) {
    visibleRowCount = 0;
    if (rowHeight > 0.0f) {
      // Margins taller than the list leave no room, not a negative count.
      const float fit = std::max(0.0f, viewHeight / rowHeight);
      const float whole = std::trunc(fit);
      // A partly visible row counts as one: a view of 0.23 over rows of 0.05 gives 4.6, so 5 rows.
      // The comparison with count is made in floats, before the cast.
      const float n = whole + (fit > whole ? 1.0f : 0.0f);
      visibleRowCount = n >= float(count) ? count : uint32_t(n);
    }
  } else {
    visibleRowCount = count;
  }
  // The vertical bar ends where the horizontal one begins, so the two do not overlap in the
  // corner.
  const float hThick = horizontalBarShown ? horizontalBar.height : 0.0f;
  PlaceBar(verticalBar, scrollBarOnLeft ? position.x : position.x + width - verticalBar.width, position.y + topOffset,
           verticalBar.width, EffectiveHeight() - hThick);
}

void UITextList::DecideHorizontalBar() {
  horizontalBarShown = !textMode && ViewWidth() < widestRow;
  const float vWidth = verticalBarShown ? verticalBar.width : 0.0f;
  // With the vertical bar shown on the left, the horizontal one starts at its right edge.
  PlaceBar(horizontalBar, position.x + (verticalBarShown && scrollBarOnLeft ? vWidth : 0.0f),
           position.y + topOffset + EffectiveHeight() - horizontalBar.height, width - vWidth, horizontalBar.height);
}

void UITextList::PlaceBar(UIScrollBar& bar, float x, float y, float w, float h) {
  // Deciding runs on every added item: a bar already in place is not laid out again.
  if (bar.position.x == x && bar.position.y == y && bar.width == (bar.vertical ? bar.thickness : w) &&
      bar.height == (bar.vertical ? h : bar.thickness))
    return;
  bar.SetSize(w, h);
  bar.SetPosition(x, y);
}

void UITextList::ApplyClip() {
  const float left = position.x + marginX + (verticalBarShown && scrollBarOnLeft ? verticalBar.width : 0.0f);
  const float top = ViewTop();
  // Margins or bars larger than the list give an empty rectangle, not an inverted one.
  const Z_Rect clip(left, top, left + std::max(0.0f, ViewWidth()), top + std::max(0.0f, ViewHeight()));
  if (clip.minX != clip_.minX || clip.minY != clip_.minY || clip.maxX != clip_.maxX || clip.maxY != clip_.maxY) {
    clip_ = clip;
    // A changed rectangle applies to every row, so all count as unclipped again.
    clippedRows_ = 0;
    for (auto* n = items.Head(); n; n = n->next) n->value.text.SetClipRect(clip);
  }
  auto* n = rows.Tail();
  // Steps back to the first row without the current rectangle: with 12 rows and 10 clipped it
  // takes one step, to row 10.
  for (uint32_t i = rows.Count(); n && i > clippedRows_ + 1; --i) n = n->prev;
  // With all rows clipped the walk would stop on the last one, so it is cancelled.
  if (clippedRows_ >= rows.Count()) n = nullptr;
  for (; n; n = n->next) n->value.SetClipRect(clip);
  clippedRows_ = rows.Count();
}

void UITextList::Rebuild() {
  // The nodes may be freed while the rows are brought up to date, so nothing may hold on to them.
  firstRowNode_ = nullptr;
  firstItemNode_ = nullptr;
  // Both bars start hidden, so the outcome does not depend on what the previous layout showed.
  verticalBarShown = horizontalBarShown = false;
  if (textMode) {
    SyncTextRows();
    DecideVerticalBar();
  } else {
    SyncListRows();
    DecideVerticalBar();
    DecideHorizontalBar();
    // Each bar takes room from the other's view: decide again until neither changes.
    for (int pass = 0; pass < 2; ++pass) {
      const bool v = verticalBarShown, h = horizontalBarShown;
      DecideVerticalBar();
      if (v != verticalBarShown) DecideHorizontalBar();
      if (v == verticalBarShown && h == horizontalBarShown) break;
    }
    // Inside the loop the horizontal bar is decided only when the vertical one changes. This call
    // fits its place and width to the vertical bar's final state.
    DecideHorizontalBar();
  }
  verticalRange = 0.0f;
  if (verticalBarShown) {
    // The range is the height scrolled out of view, and the step is one row of it: 20 rows of 0.05
    // in a view of 0.25 give a range of 0.75 and a step of about 0.067.
    verticalRange = rowHeight * float(rows.Count()) - ViewHeight();
    if (verticalRange > 0.0f && visibleRowCount < rows.Count()) verticalBar.SetStep(rowHeight / verticalRange);
    else verticalRange = 0.0f;
  }
  horizontalRange = 0.0f;
  if (horizontalBarShown) {
    // Holds the visible width, not the distance to scroll; PlaceRows subtracts it from widestRow
    // to get that distance.
    horizontalRange = ViewWidth();
    horizontalBar.SetStep(horizontalRange > 0.0f ? rowHeight / horizontalRange : 0.0f);
  }
  // The scroll position is not lost by this: PlaceRows works the row out again from the bar's
  // value.
  firstVisibleRow = 0;
  ApplyClip();
  PlaceRows();
  background.SetPosition(position.x, position.y + topOffset);
  background.SetSize(width, EffectiveHeight());
}

void UITextList::PlaceRows() {
  // Cleared before the early return, so a list without rows or pitch draws no rows.
  firstRowNode_ = nullptr;
  firstItemNode_ = nullptr;
  const uint32_t count = rows.Count();
  if (visibleRowCount == 0 || !(rowHeight > 0.0f) || count == 0) return;
  const float viewTop = ViewTop();
  const float hThick = horizontalBarShown ? horizontalBar.height : 0.0f;
  if (!verticalBarShown) {
    firstVisibleRow = 0;
    firstRowY = viewTop;
  } else {
    // ContentHeight includes the horizontal bar, so it is taken off again, leaving the rows'
    // height beyond the view. With 0.75 beyond and the bar at 0.5, row 0 lies 0.375 above the
    // view.
    const float scroll = ContentHeight() - ViewHeight() - hThick;
    firstRowY = viewTop - verticalBar.GetValue() * scroll;
    // A row scrolled off by all but a rounding error is off: at full scroll
    // the last row is drawn, not the one above the view.
    const float first = std::trunc((viewTop - firstRowY) / rowHeight + kRowTolerance);
    // With rows of 0.05 that offset is 7.5 rows, so row 7 comes first. The limit of count - 1
    // keeps it on an existing row.
    firstVisibleRow = first > 0.0f ? std::min(uint32_t(first), count - 1) : 0;
  }
  // At full scroll a widest row of 0.8 in a visible width of 0.5 moves 0.3 to the left, which
  // brings its end into view.
  const float shift = horizontalBarShown ? horizontalBar.GetValue() * (widestRow - horizontalRange) : 0.0f;
  const float barWidth = verticalBarShown ? verticalBar.width : 0.0f;
  float x;
  // x is the point a run is anchored at, so it is the middle, right edge or left edge of the row
  // area to match the runs' own alignment.
  switch (hAlign) {
    case 0: x = position.x - shift + (width - barWidth) * 0.5f; break;
    case 2: x = position.x - shift + width - marginX - (scrollBarOnLeft ? 0.0f : barWidth); break;
    default: x = position.x - shift + marginX + (scrollBarOnLeft ? barWidth : 0.0f); break;
  }
  // This may lie above the view, half a row in the example above; the clip rectangle cuts the part
  // that sticks out.
  const float top = firstRowY + rowHeight * float(firstVisibleRow);
  float y;
  switch (vAlign) {
    case 1: y = top; break;
    case 2: y = top + rowHeight; break;
    default: y = top + rowHeight * 0.5f; break;
  }
  auto* row = rows.Head();
  for (uint32_t i = 0; row && i < firstVisibleRow; ++i) row = row->next;
  firstRowNode_ = row;
  // The count may round up past the last row: placing stops there.
  for (uint32_t i = 0; row && i < visibleRowCount; ++i, row = row->next, y += rowHeight) row->value.SetPosition(x, y);
  // Items and rows share an index only in list mode. In text mode the item node stays null.
  if (!textMode) {
    auto* item = items.Head();
    for (uint32_t i = 0; item && i < firstVisibleRow; ++i) item = item->next;
    firstItemNode_ = item;
  }
  PlaceSelectionBars();
}

void UITextList::PlaceSelectionBars() {
  if (textMode || !maybeSelected_) return;
  const float barWidth = verticalBarShown ? verticalBar.width : 0.0f;
  const float x = position.x + (verticalBarShown && scrollBarOnLeft ? barWidth : 0.0f);
  const float w = width - barWidth;
  const float viewTop = ViewTop();
  const float viewBottom = EffectiveHeight() + topOffset + position.y - marginY -
                           (horizontalBarShown ? horizontalBar.height : 0.0f);
  uint32_t i = 0;
  // Goes over all selected items, not just the visible ones, since the index alone gives an item's
  // place.
  for (auto* n = items.Head(); n; n = n->next, ++i) {
    if (!n->value.selected) continue;
    UISprite& bar = n->value.highlight;
    const float top = firstRowY + rowHeight * float(i), bottom = top + rowHeight;
    // A highlight wholly outside the view gets no size, so its earlier place does not linger.
    if (bottom < viewTop || top > viewBottom || !(rowHeight > 0.0f)) {
      bar.SetSize(0.0f, 0.0f);
      continue;
    }
    // With a row of 0.05 whose top 0.02 lies above the view, the bar is 0.03 tall and shows its
    // picture from 0.4 to 1.
    const float cutTop = std::max(top, viewTop), cutBottom = std::min(bottom, viewBottom);
    bar.SetPosition(x, cutTop);
    bar.SetSize(w, cutBottom - cutTop);
    // The picture is cut in proportion, as clipped glyphs are.
    bar.CutPicture((cutTop - top) / rowHeight, (cutBottom - top) / rowHeight);
  }
}

// ---------------------------------------------------------------- input

bool UITextList::OnShownBar(float x, float y) const {
  return (verticalBarShown && verticalBar.HitTest(x, y)) || (horizontalBarShown && horizontalBar.HitTest(x, y));
}

// Also covers the corner beside the horizontal bar, which belongs to neither bar and to no row.
bool UITextList::BelowRows(float y) const { return horizontalBarShown && y >= horizontalBar.position.y; }

void UITextList::OnLButtonDown(float x, float y, uint32_t modifiers) {
  if (items.IsEmpty()) return;
  // Bars are tried before rows, so pressing one does not select what lies under it. The capture
  // keeps a bar drag going outside the list.
  if (verticalBarShown && verticalBar.HitTest(x, y)) {
    verticalBar.OnLButtonDown(x, y, modifiers);
    CaptureMouse();
    return;
  }
  // Text mode has no selection, so only its vertical bar takes presses.
  if (textMode) return;
  if (horizontalBarShown && horizontalBar.HitTest(x, y)) {
    horizontalBar.OnLButtonDown(x, y, modifiers);
    CaptureMouse();
    return;
  }
  if (BelowRows(y)) return;
  dragging = dragSelect;
  // Control toggles a row only with multiSelect; otherwise it acts as a plain click.
  SelectAt(x, y, multiSelect && (modifiers & kCtrl) != 0);
}

void UITextList::OnLButtonUp(float x, float y, uint32_t modifiers) {
  if (items.IsEmpty()) return;
  // Both shown bars get the release wherever the pointer is, since a press that began on one may
  // end elsewhere.
  if (verticalBarShown) verticalBar.OnLButtonUp(x, y, modifiers);
  if (horizontalBarShown) horizontalBar.OnLButtonUp(x, y, modifiers);
  dragging = false;
  ReleaseMouse();
}

void UITextList::OnLDoubleClick(float x, float y, uint32_t) {
  if (textMode || multiSelect || OnShownBar(x, y) || BelowRows(y)) return;
  SelectAt(x, y, false);
  // A double click below the last row has just cleared the selection, so it activates nothing.
  if (FirstSelected() >= 0) Notify(kEventTextListActivated, 0);
}

void UITextList::OnMouseMove(float x, float y, uint32_t modifiers) {
  if (items.IsEmpty()) return;
  for (UIScrollBar* bar : {&verticalBar, &horizontalBar}) {
    // A pressed bar takes every move, even with the pointer off it, and the rows see none.
    if (bar->IsPressed()) {
      bar->OnMouseMove(x, y, modifiers);
      return;
    }
  }
  if (OnShownBar(x, y) || textMode) return;
  // Leaving the list during a drag keeps the last selection; without the hit test, a point below
  // the rows would clear it.
  if ((dragging || selectOnHover) && HitTest(x, y)) SelectAt(x, y, false);
}

void UITextList::OnMouseWheel(int32_t delta) {
  if (delta == 0 || !verticalBarShown) return;
  // Positive delta scrolls up and negative down, one step per unit; only one of the two loops
  // runs.
  for (int32_t i = 0; i < delta; ++i) verticalBar.StepBack();
  for (int32_t i = 0; i > delta; --i) verticalBar.StepForward();
}

void UITextList::OnKeyEnter(uint32_t) {
  if (!multiSelect && FirstSelected() >= 0) Notify(kEventTextListActivated, 0);
}

void UITextList::OnKeyLeft(uint32_t) {
  if (horizontalBarShown) horizontalBar.StepBack();
}

void UITextList::OnKeyRight(uint32_t) {
  if (horizontalBarShown) horizontalBar.StepForward();
}

// Keeps a row chosen by key in view. It moves by one row at most, so a selection far outside the
// view is not brought in at once.
void UITextList::KeyScroll(uint32_t row, float direction) {
  if (!verticalBarShown || !(rowHeight > 0.0f)) return;
  const float top = firstRowY + rowHeight * float(row), bottom = top + rowHeight;
  const float viewTop = ViewTop(), viewHeight = ViewHeight();
  if (viewTop <= top && bottom <= viewTop + viewHeight) return;
  // One key step is one row of the rows beyond a view; with no rows beyond there is nothing to step.
  const float beyond = float(rows.Count()) - std::trunc(std::max(0.0f, viewHeight / rowHeight));
  if (!(beyond > 0.0f)) return;
  verticalBar.SetValue(verticalBar.value + direction / beyond);
  PlaceRows();
}

void UITextList::OnKeyUp(uint32_t) {
  if (multiSelect) return;
  const int32_t r = FirstSelected();
  // With nothing selected the key scrolls instead. Otherwise the selection moves and the first row
  // stops it.
  if (r < 0) {
    if (verticalBarShown) verticalBar.StepBack();
    return;
  }
  if (r == 0) return;
  SetSelection(r - 1);
  // Runs after SetSelection, which sends the change notice but does not scroll.
  KeyScroll(uint32_t(r - 1), -1.0f);
}

void UITextList::OnKeyDown(uint32_t) {
  if (multiSelect) return;
  const int32_t r = FirstSelected();
  if (r < 0) {
    if (verticalBarShown) verticalBar.StepForward();
    return;
  }
  // The last row stops the selection; it does not wrap around to the first.
  if (r + 1 >= int32_t(items.Count())) return;
  SetSelection(r + 1);
  KeyScroll(uint32_t(r + 1), 1.0f);
}

// Copies the first selected item's text only, even when several are selected; with nothing
// selected the clipboard is left alone.
void UITextList::OnCopy() {
  Z_String text;
  if (!textMode && GetSelectedText(text)) UIClipboard::CopyText(text);
}
