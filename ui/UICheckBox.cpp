/*
 * Runs a check box whose geometry is worked out in one place, Layout, from the widget's rectangle
 * and the stored sizes. Setters ignore an unchanged value, store a new one and lay out again when
 * it affects placement. A click is tested against the rectangle the last layout left in boxRect,
 * or against the caption, and then flips the state and notifies. The box holds its own cache uses
 * for two pictures and a font, with handle 0 meaning none, and ReleaseResources gives them back.
 */
#include "ui/UICheckBox.h"

#include "foundation/Z_TextTable.h"
#include "render/UVAnimationCache.h"
#include "ui/FontCache.h"
#include "ui/UICheckBoxDescriptor.h"
#include "ui/UIKeyTextColors.h"
#include "ui/UIScreen.h"

UICheckBox::UICheckBox() {
  caption.SetHAlign(1);
  caption.SetVAlign(0);
}

// Delegating to the default constructor gives the handles their zero values before the assignment
// reads and keeps them.
UICheckBox::UICheckBox(const UICheckBox& o) : UICheckBox() { *this = o; }

UICheckBox& UICheckBox::operator=(const UICheckBox& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  // The pictures keep this box's own animations until the setters below.
  const uint32_t held[2] = {boxAnimationHandle, checkAnimationHandle};
  box = o.box;
  checkMark = o.checkMark;
  box.SetAnimation(held[0]);
  checkMark.SetAnimation(held[1]);
  // Plain assignments avoid the layout that each setter would run on a half-copied box.
  textOnRight = o.textOnRight;
  textColor = o.textColor;
  disabledTextColor = o.disabledTextColor;
  textHeight = o.textHeight;
  textGap = o.textGap;
  boxWidth = o.boxWidth;
  boxHeight = o.boxHeight;
  checkWidth = o.checkWidth;
  checkHeight = o.checkHeight;
  fitText = o.fitText;
  checked = o.checked;
  // The caption's glyphs point into its font's pages: it keeps them only
  // while this box holds that same font.
  caption = o.caption;
  caption.SetFont(font);
  // The hit area is copied outright, since SetFont below skips its layout when both boxes already
  // have the same font index.
  for (int i = 0; i < 4; ++i) boxRect[i] = o.boxRect[i];
  SetTextId(o.textId);
  SetBoxAnimation(o.boxAnimation);
  SetCheckAnimation(o.checkAnimation);
  SetFont(o.fontIndex);
  return *this;
}

UICheckBox::~UICheckBox() { UICheckBox::ReleaseResources(); }

void UICheckBox::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  // The type check is what makes the cast below valid; another kind of descriptor only gets the
  // base handling.
  if (!descriptor || descriptor->GetType() != kWidgetCheckBox) return;
  const auto& d = *static_cast<const UICheckBoxDescriptor*>(descriptor);
  SetTextOnRight(d.textOnRight != 0);
  // A descriptor's default id is 0 and a new box's is -1, so even an untouched descriptor causes a
  // lookup here.
  SetTextId(int32_t(d.textId));
  SetTextHeight(d.textHeight);
  SetTextGap(d.textGap);
  SetBoxWidth(d.boxWidth);
  SetBoxHeight(d.boxHeight);
  SetCheckWidth(d.checkWidth);
  SetCheckHeight(d.checkHeight);
  SetBoxAnimation(d.boxImage);
  SetCheckAnimation(d.checkImage);
  SetFont(d.fontIndex);
  SetFitText(d.fitText != 0);
}

void UICheckBox::ReleaseFont() {
  // The caption's glyphs point into the font's pages, which its last use frees.
  caption.SetFont(0);
  if (font) FontCache::Instance().Release(font);
  font = 0;
}

// Zeroing the handles and indexes makes a second call harmless, so the destructor can run this
// after an explicit release.
void UICheckBox::ReleaseResources() {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  if (boxAnimationHandle) cache.Release(boxAnimationHandle);
  if (checkAnimationHandle) cache.Release(checkAnimationHandle);
  boxAnimationHandle = checkAnimationHandle = 0;
  box.SetAnimation(0);
  checkMark.SetAnimation(0);
  ReleaseFont();
  // The indexes go with the uses, so setting them again takes new ones.
  boxAnimation = checkAnimation = fontIndex = -1;
}

void UICheckBox::Update(uint32_t now) {
  UIWidget::Update(now);
  box.animation.Update(now);
  // The mark's animation gets no updates while the mark is not drawn.
  if (checked) checkMark.animation.Update(now);
}

void UICheckBox::Animate(float t) {
  UIWidget::Animate(t);
  AnimateKeyTextColors(*this, t);
}

void UICheckBox::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  Layout();
}

void UICheckBox::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  Layout();
}

// The colour is stored even while disabled, and Enable applies it later. The caption has its own
// colours and is not touched.
void UICheckBox::SetColor(const Z_Color& c) {
  color = c;
  if (disabled) return;
  box.SetColor(c);
  checkMark.SetColor(c);
}

void UICheckBox::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (!disabled) return;
  box.SetColor(c);
  checkMark.SetColor(c);
}

void UICheckBox::Draw() {
  box.Draw(false);
  if (checked) checkMark.Draw(false);
  caption.Draw();
}

void UICheckBox::OnScreenResize() {
  box.Relayout();
  checkMark.Relayout();
  Layout();
}

void UICheckBox::ApplyStateColors() {
  const Z_Color& c = disabled ? disabledColor : color;
  box.SetColor(c);
  checkMark.SetColor(c);
  caption.SetColor(disabled ? disabledTextColor : textColor);
}

void UICheckBox::Enable() {
  if (!disabled) return;
  disabled = false;
  ApplyStateColors();
}

void UICheckBox::Disable() {
  if (disabled) return;
  disabled = true;
  ApplyStateColors();
}

void UICheckBox::FocusGained() {
  UIWidget::FocusGained();
  Notify(kEventCheckBoxFocusGained, 0);
}

void UICheckBox::FocusLost() {
  UIWidget::FocusLost();
  Notify(kEventCheckBoxFocusLost, 0);
}

void UICheckBox::ApplyTextTable(const Z_TextTable* table) {
  if (!table) return;
  Z_String found;
  // An id the table lacks leaves the caption's present text in place.
  if (!Z_TextTable::GetText(table, uint32_t(textId), found)) return;
  caption.SetText(found);
  // A caption fitted beside the box is fitted again to its new text.
  if (fitText) Layout();
}

void UICheckBox::OnLButtonDown(float x, float y, uint32_t) {
  // All four edges count as inside: a box from 0.10 to 0.15 is hit at both 0.10 and 0.15.
  const bool inBox = x >= boxRect[0] && x <= boxRect[2] && y >= boxRect[1] && y <= boxRect[3];
  if (inBox || caption.ContainsPoint(x, y)) Toggle();
}

void UICheckBox::Toggle() {
  checked = !checked;
  // The state is flipped before the event goes out, so a handler that reads checked sees the new
  // value.
  Notify(checked ? kEventCheckBoxOn : kEventCheckBoxOff, 0);
}

void UICheckBox::SetTextOnRight(bool on) {
  if (on == textOnRight) return;
  textOnRight = on;
  // Alignment has to change together with the side, because Layout moves only the caption's anchor
  // point, one gap from the box, and never sets the alignment.
  caption.SetHAlign(on ? 1 : 2);
  Layout();
}

void UICheckBox::SetTextId(int32_t id) {
  if (id == textId) return;
  textId = id;
  ApplyTextTable(owner ? owner->GetTextTable() : nullptr);
}

void UICheckBox::SetTextColor(const Z_Color& c) {
  if (c.argb == textColor.argb) return;
  textColor = c;
  if (!disabled) caption.SetColor(c);
}

void UICheckBox::SetDisabledTextColor(const Z_Color& c) {
  if (c.argb == disabledTextColor.argb) return;
  disabledTextColor = c;
  if (disabled) caption.SetColor(c);
}

void UICheckBox::Change(float& field, float value) {
  if (value == field) return;
  field = value;
  Layout();
}

void UICheckBox::SetTextHeight(float h) { Change(textHeight, h); }
void UICheckBox::SetTextGap(float gap) { Change(textGap, gap); }
void UICheckBox::SetBoxWidth(float w) { Change(boxWidth, w); }
void UICheckBox::SetBoxHeight(float h) { Change(boxHeight, h); }
void UICheckBox::SetCheckWidth(float w) { Change(checkWidth, w); }
void UICheckBox::SetCheckHeight(float h) { Change(checkHeight, h); }

void UICheckBox::SetFitText(bool on) {
  if (on == fitText) return;
  fitText = on;
  Layout();
}

// The early return keeps a repeated index from giving up a use and taking it again. Index -1 takes
// no use, which leaves the handle at 0 and the sprite without a picture.
void UICheckBox::SetPicture(int32_t index, int32_t& stored, uint32_t& handle, UISprite& picture) {
  if (index == stored) return;
  if (handle) UVAnimationCache::Instance().Release(handle);
  handle = 0;
  stored = index;
  if (index != -1) handle = UVAnimationCache::Instance().Acquire(uint32_t(index));
  picture.SetAnimation(handle);
}

void UICheckBox::SetBoxAnimation(int32_t index) { SetPicture(index, boxAnimation, boxAnimationHandle, box); }
void UICheckBox::SetCheckAnimation(int32_t index) {
  SetPicture(index, checkAnimation, checkAnimationHandle, checkMark);
}

void UICheckBox::SetFont(int32_t index) {
  if (index == fontIndex) return;
  // The old font goes while the caption is detached from it; Layout at the end hands the caption
  // the new one.
  ReleaseFont();
  fontIndex = index;
  if (index != -1) font = FontCache::Instance().Get(uint32_t(index));
  Layout();
}

void UICheckBox::Layout() {
  const float x = position.x, y = position.y, w = width, h = height;
  caption.SetFont(font);
  caption.Rebuild();
  caption.SetColor(textColor);
  // The full requested height is put back before fitting, so text shrunk by an earlier layout can
  // grow again when there is more room.
  caption.SetHeight(textHeight);
  if (disabled) caption.SetColor(disabledTextColor);
  if (fitText) {
    // The caption gets the width the box and gap leave: 0.30 wide with a 0.05 box and 0.01 gap
    // leaves 0.24. Only a result below textHeight is used, so fitting never enlarges the text.
    const float m = caption.FitHeight(w - boxWidth - textGap, h);
    if (m < textHeight) {
      caption.SetHeight(m);
      if (owner) owner->SetGroupValue(this, m);
    }
  }
  // With x 0.10, width 0.30, box 0.05 and gap 0.01, text on the right puts the box at 0.10 and the
  // caption's anchor at 0.16. Text on the left puts them at 0.35 and 0.34.
  const float left = textOnRight ? x : x + w - boxWidth;
  const float top = y + (h - boxHeight) * 0.5f;
  boxRect[0] = left;
  boxRect[1] = top;
  boxRect[2] = left + boxWidth;
  boxRect[3] = top + boxHeight;
  if (textOnRight) caption.SetPosition(x + boxWidth + textGap, y + h * 0.5f);
  else caption.SetPosition(left - textGap, y + h * 0.5f);
  box.SetPosition(left, top);
  box.SetSize(boxWidth, boxHeight);
  // Centres the mark on the box. A 0.03 mark in a 0.05 box starts 0.01 inside it, and a 0.07 mark
  // starts 0.01 outside.
  checkMark.SetPosition(left + (boxWidth - checkWidth) * 0.5f, top + (boxHeight - checkHeight) * 0.5f);
  checkMark.SetSize(checkWidth, checkHeight);
}
