/*
 * Shows a list of choices in columns of cells, each with a box and a text, and draws a marker over
 * the selected one's box. CellOrigin is the shared geometry: Layout places the cells by it and
 * clicks are tested against it, so the two agree. Setters store a changed value and lay out again
 * where it matters. The list holds one cache use per part and one for the font; the choices borrow
 * those handles, so they are detached before the uses are lost for good.
 */
#include "ui/UIChoiceList.h"

#include "foundation/Z_TextTable.h"
#include "render/Z_Rasterizer.h"
#include "ui/FontCache.h"
#include "ui/UIAnimationUse.h"
#include "ui/UIChoiceListDescriptor.h"
#include "ui/UIKeyTextColors.h"
#include "ui/UIScreen.h"

UIChoiceList::UIChoiceList() { items.Init(8, 8); }

// Delegation gives the list a set-up item container before the assignment copies choices into it.
UIChoiceList::UIChoiceList(const UIChoiceList& o) : UIChoiceList() { *this = o; }

UIChoiceList& UIChoiceList::operator=(const UIChoiceList& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  // The sprite copies name the source's animations until this list holds its own uses.
  background = o.background;
  boxTemplate = o.boxTemplate;
  marker = o.marker;
  background.SetAnimation(partHandles[kBackground]);
  boxTemplate.SetAnimation(partHandles[kBox]);
  marker.SetAnimation(partHandles[kMarker]);
  o.items.CopyTo(items);
  // A text's glyphs point into its font's pages: it keeps them only while
  // this list holds that same font.
  for (auto* n = items.Head(); n; n = n->next) {
    n->value.text.SetFont(font);
    n->value.box.SetAnimation(partHandles[kBox]);
  }
  itemsPerColumn = o.itemsPerColumn;
  itemWidth = o.itemWidth;
  itemHeight = o.itemHeight;
  boxWidth = o.boxWidth;
  boxHeight = o.boxHeight;
  markerWidth = o.markerWidth;
  markerHeight = o.markerHeight;
  insetX = o.insetX;
  insetY = o.insetY;
  columnSpacing = o.columnSpacing;
  rowSpacing = o.rowSpacing;
  textColor = o.textColor;
  disabledTextColor = o.disabledTextColor;
  textGap = o.textGap;
  textHeight = o.textHeight;
  fitTextHeight = o.fitTextHeight;
  boxOnLeft = o.boxOnLeft;
  // Set directly rather than through SetSelection, so copying a list reports no change.
  selection = o.selection;
  // Takes this list's own uses of the source's pictures. A part whose index already matches is
  // skipped, which is why its held handle was put back on the sprites above.
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, o.partAnimationIndexes[p]);
  SetFont(o.fontIndex);
  return *this;
}

UIChoiceList::~UIChoiceList() { UIChoiceList::ReleaseResources(); }

void UIChoiceList::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  // The cast below is valid only for a choice list's descriptor, so others stop after the base
  // handling.
  if (!descriptor || descriptor->GetType() != kWidgetChoiceList) return;
  const auto& d = *static_cast<const UIChoiceListDescriptor*>(descriptor);
  // The file's unsigned count as the signed value it is kept as: a count of
  // 0 (or one past the signed range) means one column.
  SetItemsPerColumn(int32_t(d.itemsPerColumn));
  SetBoxOnLeft(d.boxOnLeft != 0);
  SetItemWidth(d.itemWidth);
  SetItemHeight(d.itemHeight);
  SetBoxWidth(d.boxWidth);
  SetBoxHeight(d.boxHeight);
  SetMarkerWidth(d.markerWidth);
  SetMarkerHeight(d.markerHeight);
  SetInsetX(d.insetX);
  SetInsetY(d.insetY);
  SetColumnSpacing(d.columnSpacing);
  SetRowSpacing(d.rowSpacing);
  SetTextGap(d.textGap);
  SetTextHeight(d.textHeight);
  // The template gets its picture before the choices are made, as each new choice copies the
  // template.
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, d.images[p]);
  SetFont(d.fontIndex);
  SetFitTextHeight(d.fit != 0);
  const Z_TextTable* table = owner ? owner->GetTextTable() : nullptr;
  // Without a text table the choices already in the list stay as they are.
  if (!table) return;
  // The choices are rebuilt from the descriptor, but the selection index is not touched. When the
  // choice at that index is added again, its layout places the marker on it.
  items.RemoveAll();
  for (const auto* n = d.itemTextIds.Head(); n; n = n->next) {
    Z_String text;
    // The lookup's result is not checked, so an id without a text still gets a choice and those
    // after it keep their positions.
    Z_TextTable::GetText(table, n->value, text);
    AddChoice(text, int32_t(n->value));
  }
}

void UIChoiceList::ReleaseFont() {
  // The texts' glyphs point into the font's pages, which its last use frees.
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetFont(0);
  if (font) FontCache::Instance().Release(font);
  font = 0;
}

void UIChoiceList::ReleaseResources() {
  for (uint32_t p = 0; p < kPartCount; ++p) {
    RetakeAnimationUse(partHandles[p], -1);
    // The index goes with the use, so the next SetPartAnimation takes a new one.
    partAnimationIndexes[p] = -1;
  }
  background.SetAnimation(0);
  boxTemplate.SetAnimation(0);
  marker.SetAnimation(0);
  // The boxes share the one use held for the box part and have none of their own, so they are only
  // detached here.
  for (auto* n = items.Head(); n; n = n->next) n->value.box.SetAnimation(0);
  ReleaseFont();
  fontIndex = -1;
}

void UIChoiceList::Update(uint32_t now) {
  UIWidget::Update(now);
  background.animation.Update(now);
  // Each choice's box carries its own animation state and is advanced separately. The template is
  // never drawn and needs no update.
  for (auto* n = items.Head(); n; n = n->next) n->value.box.animation.Update(now);
  if (selection >= 0) marker.animation.Update(now);
}

void UIChoiceList::Animate(float t) {
  UIWidget::Animate(t);
  AnimateKeyTextColors(*this, t);
}

void UIChoiceList::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  // The background is placed here because Layout handles only the cells and returns at once when
  // there are no choices.
  background.SetPosition(x, y);
  Layout();
}

void UIChoiceList::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  background.SetSize(w, h);
  Layout();
}

void UIChoiceList::ColorSprites(const Z_Color& c) {
  background.SetColor(c);
  // The template is coloured too, so a choice added later starts in the current colour.
  boxTemplate.SetColor(c);
  marker.SetColor(c);
  for (auto* n = items.Head(); n; n = n->next) n->value.box.SetColor(c);
}

void UIChoiceList::SetColor(const Z_Color& c) {
  color = c;
  if (!disabled) ColorSprites(c);
}

void UIChoiceList::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) ColorSprites(c);
}

void UIChoiceList::Draw() {
  background.Draw(false);
  for (auto* n = items.Head(); n; n = n->next) {
    n->value.box.Draw(false);
    n->value.text.Draw();
  }
  // Drawn last, so the marker lies over the box of the selected choice; a selection of -1 draws
  // none.
  if (selection >= 0) marker.Draw(false);
}

void UIChoiceList::OnScreenResize() {
  background.Relayout();
  boxTemplate.Relayout();
  marker.Relayout();
  for (auto* n = items.Head(); n; n = n->next) {
    n->value.box.Relayout();
    n->value.text.Rebuild();
  }
  Layout();
}

void UIChoiceList::Enable() {
  if (!disabled) return;
  disabled = false;
  ColorSprites(color);
  // ColorSprites leaves the texts alone, so they are recoloured separately.
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetColor(textColor);
}

void UIChoiceList::Disable() {
  if (disabled) return;
  disabled = true;
  ColorSprites(disabledColor);
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetColor(disabledTextColor);
}

void UIChoiceList::FocusGained() {
  UIWidget::FocusGained();
  Notify(kEventChoiceListFocusGained, 0);
}

void UIChoiceList::FocusLost() {
  UIWidget::FocusLost();
  Notify(kEventChoiceListFocusLost, 0);
}

void UIChoiceList::ApplyTextTable(const Z_TextTable* table) {
  if (!table) return;
  for (auto* n = items.Head(); n; n = n->next) {
    Z_String found;
    if (!Z_TextTable::GetText(table, uint32_t(n->value.textId), found)) return;
    n->value.text.SetText(found);
  }
  Layout();
}

void UIChoiceList::OnLButtonDown(float x, float y, uint32_t) {
  uint32_t i = 0;
  for (auto* n = items.Head(); n; n = n->next, ++i) {
    float cx, cy;
    CellOrigin(i, cx, cy);
    // The whole cell takes the click, edges included, not just the box and text. The spacing
    // between cells selects nothing, and where two cells share an edge the lower index wins.
    if (x >= cx && x <= cx + itemWidth && y >= cy && y <= cy + itemHeight) {
      SetSelection(int32_t(i));
      return;
    }
  }
}

void UIChoiceList::AddChoice(const Z_String& text, int32_t textId) {
  UIChoiceItem item;
  item.textId = textId;
  item.text.SetFont(font);
  item.text.SetColor(textColor);
  item.text.SetHAlign(boxOnLeft ? 1 : 2);
  // The vertical anchor goes with Layout, which gives the text the middle of its cell as its y.
  item.text.SetVAlign(0);
  item.text.SetHeight(textHeight);
  item.text.SetText(text);
  item.box = boxTemplate;
  // If the choice cannot be added, the list is unchanged and needs no layout.
  if (!items.AddTail(item)) return;
  Layout();
}

// Walks the list from its head and returns null for an index past the end, which SetSelection
// relies on when the old selection no longer exists.
UIChoiceItem* UIChoiceList::Choice(uint32_t index) {
  uint32_t i = 0;
  for (auto* n = items.Head(); n; n = n->next, ++i)
    if (i == index) return &n->value;
  return nullptr;
}

void UIChoiceList::SetSelection(int32_t index) {
  const int32_t count = int32_t(items.Count());
  // Clamps to the last choice, then to -1 for no selection. With three choices, 7 becomes 2 and -5
  // becomes -1; with none, 0 becomes -1.
  if (index >= count) index = count - 1;
  if (index < -1) index = -1;
  const int32_t previous = selection;
  if (UIChoiceItem* old = previous >= 0 ? Choice(uint32_t(previous)) : nullptr) old->text.SetColor(textColor);
  selection = index;
  if (UIChoiceItem* chosen = index >= 0 ? Choice(uint32_t(index)) : nullptr) {
    chosen->text.SetColor(textColor);
    PlaceMarker(*chosen);
  }
  // Sent last, so a handler sees the new selection with its marker in place. Choosing the same one
  // again is silent.
  if (index != previous) Notify(kEventChoiceListChanged, 0);
}

void UIChoiceList::PlaceMarker(const UIChoiceItem& item) {
  marker.SetSize(markerWidth, markerHeight);
  int32_t w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  // Without a render size the box's pixels say nothing about where it is.
  if (w <= 0 || h <= 0) return;
  // Turns the box's pixel position back into a fraction of the screen: pixel 400 of 800 gives 0.5.
  // A 0.07 marker on a 0.05 box then starts at 0.49, which centres it.
  const float bx = item.box.pixelX / float(w), by = item.box.pixelY / float(h);
  marker.SetPosition(bx - (markerWidth - boxWidth) * 0.5f, by - (markerHeight - boxHeight) * 0.5f);
}

void UIChoiceList::CellOrigin(uint32_t i, float& cx, float& cy) const {
  // A count below 1 becomes 0, which puts everything in column 0 and also keeps the division below
  // from dividing by zero.
  const uint32_t perColumn = itemsPerColumn >= 1 ? uint32_t(itemsPerColumn) : 0;
  // Cells fill downwards first: with 3 per column, choice 7 lands in column 2, row 1, both counted
  // from 0.
  const uint32_t column = perColumn ? i / perColumn : 0;
  const uint32_t row = perColumn ? i % perColumn : i;
  cx = position.x + insetX;
  cy = position.y + insetY;
  // Added cell by cell, as the layout walks them.
  for (uint32_t c = 0; c < column; ++c) cx += itemWidth + columnSpacing;
  for (uint32_t r = 0; r < row; ++r) cy += itemHeight + rowSpacing;
}

void UIChoiceList::Layout() {
  if (items.IsEmpty()) return;
  float fitted = textHeight;
  uint32_t i = 0;
  for (auto* n = items.Head(); n; n = n->next, ++i) {
    UIChoiceItem& item = n->value;
    float cx, cy;
    CellOrigin(i, cx, cy);
    // With a cell at 0.10, width 0.30 and a 0.05 box, the box starts at 0.10 on the left or 0.35
    // on the right.
    const float boxX = boxOnLeft ? cx : cx + itemWidth - boxWidth;
    item.box.SetPosition(boxX, cy + (itemHeight - boxHeight) * 0.5f);
    item.box.SetSize(boxWidth, boxHeight);
    if (boxOnLeft) item.text.SetPosition(cx + boxWidth + textGap, cy + itemHeight * 0.5f);
    else item.text.SetPosition(cx + itemWidth - boxWidth - textGap, cy + itemHeight * 0.5f);
    if (int32_t(i) == selection) {
      marker.SetSize(markerWidth, markerHeight);
      // Centring the marker in the cell's height also centres it on the box, which is itself
      // centred there.
      marker.SetPosition(boxX - (markerWidth - boxWidth) * 0.5f, cy + (itemHeight - markerHeight) * 0.5f);
    }
    if (fitTextHeight) {
      const float h = item.text.FitHeight(itemWidth - boxWidth - textGap, itemHeight);
      // The smallest height wins: from a textHeight of 0.05, results of 0.05, 0.04 and 0.045 leave
      // 0.04 for the whole list.
      if (h < fitted) fitted = h;
    }
  }
  if (fitted == textHeight) return;
  // Every text at the one height the longest allows; textHeight keeps the
  // height asked for, so a later fit starts from it again.
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetHeight(fitted);
  if (owner) owner->SetGroupValue(this, fitted);
}

// Exact comparison is enough here: it only saves a layout when the same value is set again.
void UIChoiceList::Change(float& field, float value) {
  if (value == field) return;
  field = value;
  Layout();
}

void UIChoiceList::SetItemsPerColumn(int32_t n) {
  if (n == itemsPerColumn) return;
  itemsPerColumn = n;
  Layout();
}

void UIChoiceList::SetItemWidth(float w) { Change(itemWidth, w); }
void UIChoiceList::SetItemHeight(float h) { Change(itemHeight, h); }
void UIChoiceList::SetBoxWidth(float w) { Change(boxWidth, w); }
void UIChoiceList::SetBoxHeight(float h) { Change(boxHeight, h); }
void UIChoiceList::SetMarkerWidth(float w) { Change(markerWidth, w); }
void UIChoiceList::SetMarkerHeight(float h) { Change(markerHeight, h); }
void UIChoiceList::SetInsetX(float inset) { Change(insetX, inset); }
void UIChoiceList::SetInsetY(float inset) { Change(insetY, inset); }
void UIChoiceList::SetColumnSpacing(float s) { Change(columnSpacing, s); }
void UIChoiceList::SetRowSpacing(float s) { Change(rowSpacing, s); }
void UIChoiceList::SetTextGap(float gap) { Change(textGap, gap); }

void UIChoiceList::SetTextHeight(float h) {
  if (h == textHeight) return;
  textHeight = h;
  // Layout writes text heights only when fitting shrinks them, so the new height has to be put on
  // the texts first.
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetHeight(h);
  Layout();
}

void UIChoiceList::SetFitTextHeight(bool on) {
  if (on == fitTextHeight) return;
  fitTextHeight = on;
  Layout();
}

void UIChoiceList::SetBoxOnLeft(bool on) {
  if (on == boxOnLeft) return;
  boxOnLeft = on;
  // Layout moves the text anchors to the other side of the box but does not set alignment, so that
  // is switched here.
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetHAlign(on ? 1 : 2);
  Layout();
}

void UIChoiceList::SetFont(int32_t index) {
  if (index == fontIndex) return;
  // Detaches the texts before giving up the old font. Index -1 then leaves the handle at 0, and
  // the texts stay without a font.
  ReleaseFont();
  fontIndex = index;
  if (index != -1) font = FontCache::Instance().Get(uint32_t(index));
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetFont(font);
  Layout();
}

void UIChoiceList::SetTextColor(const Z_Color& c) {
  if (c.argb == textColor.argb) return;
  textColor = c;
  // While disabled the colour is only stored; Enable puts it on the texts.
  if (disabled) return;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetColor(c);
}

void UIChoiceList::SetDisabledTextColor(const Z_Color& c) {
  if (c.argb == disabledTextColor.argb) return;
  disabledTextColor = c;
  if (!disabled) return;
  for (auto* n = items.Head(); n; n = n->next) n->value.text.SetColor(c);
}

UISprite& UIChoiceList::PartSprite(uint32_t part) {
  return part == kBackground ? background : (part == kBox ? boxTemplate : marker);
}

void UIChoiceList::SetPartAnimation(uint32_t part, int32_t index) {
  // The range test must come first, since the index comparison reads the array at that part.
  if (part >= kPartCount || index == partAnimationIndexes[part]) return;
  partAnimationIndexes[part] = index;
  RetakeAnimationUse(partHandles[part], index);
  PartSprite(part).SetAnimation(partHandles[part]);
  // The choices' boxes are copies of the template and show its picture.
  if (part == kBox)
    for (auto* n = items.Head(); n; n = n->next) n->value.box.SetAnimation(partHandles[kBox]);
}
