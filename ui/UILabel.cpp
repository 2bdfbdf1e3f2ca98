/*
 * Draws a picture with a text over it and breaks that text into placed, clipped lines. A change
 * that can alter the line breaks or the text height goes to LayoutText, which styles one model
 * run, splits or shrinks it into the line list and ends in PlaceLines; a new position or alignment
 * goes to PlaceLines directly. The picture and the font are uses held by handle, taken when an
 * index is set and given back when it changes or the label goes. The lines point into the font, so
 * they are dropped before it is released.
 */
#include "ui/UILabel.h"

#include <algorithm>
#include <cmath>

#include "foundation/Z_TextTable.h"
#include "render/UVAnimationCache.h"
#include "ui/FontCache.h"
#include "ui/UIGlobals.h"
#include "ui/UIKeyTextColors.h"
#include "ui/UILabelDescriptor.h"
#include "ui/UIScreen.h"

namespace {

// The alignment a line takes: values outside 0..2 stand at the left or top edge.
int32_t LineAlign(int32_t align) { return align >= 0 && align <= 2 ? align : 1; }

}  // namespace

UILabel::UILabel() { lines.Init(4, 4); }

// Delegating to the default constructor gives the assignment an initialised line list, zero
// handles and indexes of -1 to compare against.
UILabel::UILabel(const UILabel& o) : UILabel() { *this = o; }

// Plain fields are copied directly, without the layout their setters would run. The picture and
// font indexes go through their setters at the end, because those take this label's own uses.
UILabel& UILabel::operator=(const UILabel& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  const uint32_t held = imageHandle;
  sprite = o.sprite;
  // The copied sprite carries the other label's handle; this label's own goes back in until
  // SetImageIndex decides whether it changes.
  sprite.SetAnimation(held);
  textColor = o.textColor;
  disabledTextColor = o.disabledTextColor;
  hAlign = o.hAlign;
  vAlign = o.vAlign;
  textHeight = o.textHeight;
  marginX = o.marginX;
  marginY = o.marginY;
  offsetX = o.offsetX;
  offsetY = o.offsetY;
  text = o.text;
  shrinkToFit = o.shrinkToFit;
  wrap = o.wrap;
  groupValueArrived = o.groupValueArrived;
  // Lines point into the font's pages: only a label that holds that same
  // font may keep copies of them.
  if (fontIndex == o.fontIndex && fontHandle == o.fontHandle) o.lines.CopyTo(lines);
  else lines.RemoveAll();
  textId = o.textId;
  SetImageIndex(o.imageIndex);
  // With an equal index this returns at once and the lines stay as they are; with another one it
  // swaps the font and lays the copied text out again.
  SetFontIndex(o.fontIndex);
  return *this;
}

UILabel::~UILabel() { UILabel::ReleaseResources(); }

void UILabel::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  // This type test is what permits the cast below: button descriptors are read through the same
  // fields.
  if (!descriptor || (descriptor->GetType() != kWidgetLabel && descriptor->GetType() != kWidgetButton)) return;
  const auto& d = *static_cast<const UILabelDescriptor*>(descriptor);
  // An id of 0xFFFFFFFF turns into -1 here, which SetTextId ignores. Later setters lay the fetched
  // text out again where their values differ, so the order matters little to the final lines.
  SetTextId(int32_t(d.textId));
  SetHAlign(int32_t(d.horizontalAlign));
  SetVAlign(int32_t(d.verticalAlign));
  SetTextHeight(d.textHeight);
  SetMarginX(d.marginX);
  SetMarginY(d.marginY);
  SetOffsetX(d.offsetX);
  SetOffsetY(d.offsetY);
  SetImageIndex(d.imageIndex);
  SetFontIndex(d.fontIndex);
  SetShrinkToFit(d.shrinkToFit != 0);
  SetWrap(d.wrap != 0);
}

void UILabel::ReleaseImage() {
  if (imageHandle) UVAnimationCache::Instance().Release(imageHandle);
  imageHandle = 0;
  sprite.SetAnimation(0);
}

// The text itself stays, so a later LayoutText can rebuild the lines with another font.
void UILabel::ReleaseFont() {
  // The lines' glyphs point into the font's pages, which its last use frees.
  lines.RemoveAll();
  if (fontHandle) FontCache::Instance().Release(fontHandle);
  fontHandle = 0;
}

void UILabel::ReleaseResources() {
  ReleaseImage();
  ReleaseFont();
  // The indexes go with the uses, so setting them again takes new ones.
  imageIndex = -1;
  fontIndex = -1;
}

void UILabel::Update(uint32_t now) {
  UIWidget::Update(now);
  sprite.animation.Update(now);
}

void UILabel::Animate(float t) {
  UIWidget::Animate(t);
  AnimateKeyTextColors(*this, t);
}

void UILabel::SetPosition(float x, float y) {
  if (x == position.x && y == position.y) return;
  UIWidget::SetPosition(x, y);
  sprite.SetPosition(x, y);
  PlaceLines();
}

void UILabel::SetSize(float w, float h) {
  if (w == width && h == height) return;
  UIWidget::SetSize(w, h);
  sprite.SetSize(w, h);
  LayoutText();
}

// The colour is stored even while disabled, and Enable puts it on the picture later.
void UILabel::SetColor(const Z_Color& c) {
  color = c;
  if (!disabled) sprite.SetColor(c);
}

void UILabel::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) sprite.SetColor(c);
}

void UILabel::Draw() {
  sprite.Draw(false);
  // LayoutText returns early for an empty text and leaves the old lines in the list; this test
  // keeps them off the screen.
  if (text.IsEmpty()) return;
  for (auto* n = lines.Head(); n; n = n->next) n->value.Draw();
}

void UILabel::OnScreenResize() {
  sprite.Relayout();
  LayoutText();
}

void UILabel::ColorLines(const Z_Color& c) {
  for (auto* n = lines.Head(); n; n = n->next) n->value.SetColor(c);
}

void UILabel::Enable() {
  if (!disabled) return;
  disabled = false;
  sprite.SetColor(color);
  ColorLines(textColor);
}

void UILabel::Disable() {
  if (disabled) return;
  disabled = true;
  sprite.SetColor(disabledColor);
  ColorLines(disabledTextColor);
}

// The height is dropped; the label just remembers that one came, for HasGroupValue.
void UILabel::SetGroupValue(float) { groupValueArrived = true; }

// A directly set text has the id -1, looked up as 4294967295, so it stays unless the table holds
// that id.
void UILabel::ApplyTextTable(const Z_TextTable* table) {
  if (!table) return;
  Z_String found;
  if (!Z_TextTable::GetText(table, uint32_t(textId), found)) return;
  if (found.Equals(text)) return;
  text = found;
  LayoutText();
}

void UILabel::SetText(const Z_String& s) {
  // Setting the text already held changes nothing, so its text id survives too.
  if (s.Equals(text)) return;
  text = s;
  textId = -1;
  LayoutText();
}

void UILabel::SetTextId(int32_t newId) {
  if (newId == -1 || newId == textId) return;
  textId = newId;
  // Without an owner there is no table yet: the id is kept and the text waits for ApplyTextTable.
  ApplyTextTable(owner ? owner->GetTextTable() : nullptr);
}

void UILabel::SetTextColor(const Z_Color& c) {
  if (c.argb == textColor.argb) return;
  textColor = c;
  if (!disabled) ColorLines(c);
}

void UILabel::SetDisabledTextColor(const Z_Color& c) {
  if (c.argb == disabledTextColor.argb) return;
  disabledTextColor = c;
  if (disabled) ColorLines(c);
}

void UILabel::SetHAlign(int32_t align) {
  if (align == hAlign) return;
  hAlign = align;
  PlaceLines();
}

void UILabel::SetVAlign(int32_t align) {
  if (align == vAlign) return;
  vAlign = align;
  PlaceLines();
}

void UILabel::SetTextHeight(float h) {
  if (h == textHeight) return;
  textHeight = h;
  LayoutText();
}

void UILabel::SetMarginX(float m) {
  if (m == marginX) return;
  marginX = m;
  LayoutText();
}

void UILabel::SetMarginY(float m) {
  if (m == marginY) return;
  marginY = m;
  LayoutText();
}

void UILabel::SetOffsetX(float o) {
  if (o == offsetX) return;
  offsetX = o;
  LayoutText();
}

void UILabel::SetOffsetY(float o) {
  if (o == offsetY) return;
  offsetY = o;
  LayoutText();
}

void UILabel::SetImageIndex(int32_t index) {
  if (index == imageIndex) return;
  ReleaseImage();
  imageIndex = index;
  if (index >= 0) imageHandle = UVAnimationCache::Instance().Acquire(uint32_t(index));
  // ReleaseImage has zeroed the handle, so a negative index leaves the sprite with no animation.
  sprite.SetAnimation(imageHandle);
}

void UILabel::SetFontIndex(int32_t index) {
  if (index == fontIndex) return;
  ReleaseFont();
  fontIndex = index;
  if (index >= 0) fontHandle = FontCache::Instance().Get(uint32_t(index));
  LayoutText();
}

void UILabel::SetShrinkToFit(bool on) {
  if (on == shrinkToFit) return;
  shrinkToFit = on;
  LayoutText();
}

void UILabel::SetWrap(bool on) {
  if (on == wrap) return;
  wrap = on;
  LayoutText();
}

// The text id is kept, so applying the table again can bring the text back.
void UILabel::ClearText() {
  lines.RemoveAll();
  text.Clear();
}

float UILabel::GetTextHeight() const {
  const auto* first = lines.Head();
  if (!first) return 0.0f;
  const float n = float(lines.Count());
  // Lines share one height and one gap: three lines of 0.05 with gaps of 0.01 take 0.15 + 0.02 =
  // 0.17.
  return n * first->value.height + (n - 1.0f) * first->value.GetLineGap();
}

void UILabel::LayoutText() {
  if (text.IsEmpty() || !(textHeight > 0.0f)) return;
  UIText model;
  model.font = fontHandle;
  model.Rebuild();
  model.SetColor(textColor);
  model.SetHeight(textHeight);
  model.SetHAlign(LineAlign(hAlign));
  model.SetVAlign(LineAlign(vAlign));
  model.SetBreakMode(UIGlobals::lineBreakMode);
  if (disabled) model.SetColor(disabledTextColor);
  model.SetText(text);
  // A run that measures no width leaves the present lines alone, since they are removed further
  // down.
  if (!(model.width > 0.0f)) return;

  const float availableWidth = width - 2.0f * marginX;
  const float availableHeight = height - 2.0f * marginY;
  lines.RemoveAll();
  if (wrap) {
    if (shrinkToFit) {
      UIText probe(model);
      float lo = 0.0f, hi = textHeight;
      // Halves the range between a height that fits (lo) and one that does not (hi). From 0.05 it
      // takes six rounds to get below 0.001.
      while (hi - lo >= 0.001f) {
        const float mid = (hi - lo) * 0.5f + lo;
        probe.SetHeight(mid);
        probe.WrapLines(availableWidth, lines, false);
        const float perLine = probe.GetLineGap() + mid;
        // Counts whole lines: 0.22 of height with 0.04 text and a 0.01 gap holds 4, so five
        // wrapped lines send hi down.
        const float fit = perLine > 0.0f ? std::trunc(availableHeight / perLine) : 0.0f;
        if (float(lines.Count()) > fit) hi = mid;
        else lo = mid;
      }
      model.SetHeight(lo);
    }
    model.WrapLines(availableWidth, lines, false);
  } else {
    lines.AddTail(model);
  }

  // Wrapping into no width makes no lines: nothing to share the height out to.
  const uint32_t n = lines.Count();
  if (shrinkToFit && n > 0) {
    const float gap = model.GetLineGap();
    // The gaps come off first: 0.17 for three lines with gaps of 0.01 leaves 0.15, or 0.05 a line.
    const float perLineHeight = (availableHeight - gap * float(n - 1)) / float(n);
    float fitted = textHeight;
    bool changed = false;
    for (auto* l = lines.Head(); l; l = l->next) {
      const float f = l->value.FitHeight(availableWidth, perLineHeight);
      // The smallest fitting height wins and is then given to every line, so the block keeps one
      // text size.
      if (f > 0.0f && f < fitted) {
        fitted = f;
        changed = true;
      }
    }
    if (changed) {
      for (auto* l = lines.Head(); l; l = l->next) l->value.SetHeight(fitted);
      if (owner) owner->SetGroupValue(this, fitted);
    }
  }
  PlaceLines();
}

void UILabel::PlaceLines() {
  const auto* first = lines.Head();
  if (!first) return;
  const float n = float(lines.Count());
  const float lineHeight = first->value.height;
  const float gap = first->value.GetLineGap();
  const float total = n * lineHeight + (n - 1.0f) * gap;
  float x, y;
  switch (hAlign) {
    case 0: x = position.x + width * 0.5f; break;
    case 2: x = position.x + width - marginX; break;
    default: x = position.x + marginX; break;
  }
  switch (vAlign) {
    // y is the middle of the first line here. In a box of 0.3, three 0.05 lines with 0.01 gaps
    // total 0.17, so y is 0.15 - 0.06 = 0.09 and the middle line lands on 0.15. The max keeps an
    // overlong block starting at the top margin.
    case 0: y = std::max(position.y + height * 0.5f - (total - lineHeight) * 0.5f, position.y + marginY); break;
    // y is the bottom of the first line here: with a margin of 0.02 the same block starts at 0.16
    // and its last line ends at 0.28.
    case 2: y = std::max(position.y + height - marginY - total + lineHeight, position.y + marginY); break;
    default: y = position.y + marginY; break;
  }
  // The offset comes after the clamp and does not move the clip rectangle, so text pushed over a
  // margin is cut there.
  x += offsetX;
  y += offsetY;
  for (auto* l = lines.Head(); l; l = l->next) {
    l->value.SetPosition(x, y);
    l->value.SetClipRect(position.x + marginX, position.y + marginY, position.x + width - marginX,
                         position.y + height - marginY);
    y += lineHeight + gap;
  }
}
