/*
 * Extends a label into a button with four faces: the label's sprite, pressed, hover and
 * pressed-hover, chosen by the pressed and hovered flags. Mouse, focus and enable events change
 * those flags, mostly through Press and Release, which redo the layout when pressing transforms
 * the button and then notify. Layout runs through LayoutText and PlaceLines, so that faces and
 * text move together. Each extra face has an image index and its own use of a cached animation,
 * which must be given back exactly once.
 */
#include "ui/UIButton.h"

#include "render/UVAnimationCache.h"
#include "ui/UIButtonDescriptor.h"

// The label part starts out default-built, so the assignment works on a button in its initial
// state.
UIButton::UIButton(const UIButton& o) : UILabel() { *this = o; }

UIButton& UIButton::operator=(const UIButton& o) {
  if (&o == this) return *this;
  UILabel::operator=(o);
  // The faces are copied without the source's animations; the images below
  // bind this button's own uses.
  const uint32_t held[3] = {pressedHandle, hoverHandle, pressedHoverHandle};
  pressedFace = o.pressedFace;
  hoverFace = o.hoverFace;
  pressedHoverFace = o.pressedHoverFace;
  pressedFace.SetAnimation(held[0]);
  hoverFace.SetAnimation(held[1]);
  pressedHoverFace.SetAnimation(held[2]);
  hoverEnabled = o.hoverEnabled;
  pressTransform = o.pressTransform;
  toggle = o.toggle;
  keepFaceUnderHover = o.keepFaceUnderHover;
  pressOffsetX = o.pressOffsetX;
  pressOffsetY = o.pressOffsetY;
  pressScaleX = o.pressScaleX;
  pressScaleY = o.pressScaleY;
  hoverColor = o.hoverColor;
  pressed = o.pressed;
  hovered = o.hovered;
  // The image indexes were not copied above, so each setter compares with this button's own: an
  // equal index keeps the held use, a different one swaps it.
  SetPressedImage(o.pressedImage);
  SetHoverImage(o.hoverImage);
  SetPressedHoverImage(o.pressedHoverImage);
  // Runs last because the placement depends on the copied press state, offsets and scales.
  LayoutText();
  return *this;
}

UIButton::~UIButton() { ReleaseFaces(); }

void UIButton::ApplyDescriptor() {
  UILabel::ApplyDescriptor();
  // The type test is what makes the cast below valid; other descriptors set only the label part.
  if (!descriptor || descriptor->GetType() != kWidgetButton) return;
  const auto& d = *static_cast<const UIButtonDescriptor*>(descriptor);
  SetHoverEnabled(d.hoverEnabled != 0);
  pressTransform = d.pressTransform != 0;
  toggle = d.toggle != 0;
  keepFaceUnderHover = d.keepFaceUnderHover != 0;
  pressOffsetX = d.buttonOffsetX;
  pressOffsetY = d.buttonOffsetY;
  pressScaleX = d.buttonScaleX;
  pressScaleY = d.buttonScaleY;
  SetHoverColor(d.hoverColor);
  SetPressedImage(d.pressedImage);
  SetHoverImage(d.hoverImage);
  SetPressedHoverImage(d.pressedHoverImage);
}

// Leaves the image indexes alone, so a button that lives on must reset them as ReleaseResources
// does. Otherwise SetFaceImage would see the same index as no change and bind nothing.
void UIButton::ReleaseFaces() {
  UVAnimationCache& cache = UVAnimationCache::Instance();
  for (uint32_t* h : {&pressedHandle, &hoverHandle, &pressedHoverHandle}) {
    if (*h) cache.Release(*h);
    *h = 0;
  }
  pressedFace.SetAnimation(0);
  hoverFace.SetAnimation(0);
  pressedHoverFace.SetAnimation(0);
}

void UIButton::ReleaseResources() {
  UILabel::ReleaseResources();
  ReleaseFaces();
  // As the label's: the indexes go with the uses.
  pressedImage = hoverImage = pressedHoverImage = -1;
}

void UIButton::Update(uint32_t now) {
  UILabel::Update(now);
  if (!pressed && hovered) hoverFace.animation.Update(now);
  // The pressed face advances under the hover face only when it is kept visible there.
  if (pressed && (!hovered || keepFaceUnderHover)) pressedFace.animation.Update(now);
  if (pressed && hovered) pressedHoverFace.animation.Update(now);
}

// Scales about the centre, then shifts. With x 50, width 100, scale 0.9 and offset 2, the width is
// 90 and the left edge 50 + 5 + 2 = 57.
void UIButton::PressedRect(float& left, float& top, float& w, float& h) const {
  w = width * pressScaleX;
  h = height * pressScaleY;
  left = position.x + (width - w) * 0.5f + pressOffsetX;
  top = position.y + (height - h) * 0.5f + pressOffsetY;
}

void UIButton::PlaceFaces() {
  float left = position.x, top = position.y, w = width, h = height;
  if (Transformed()) PressedRect(left, top, w, h);
  // All four faces get the same rectangle, so a change of hover needs no new layout.
  for (UISprite* face : {&sprite, &pressedFace, &hoverFace, &pressedHoverFace}) {
    face->SetPosition(left, top);
    face->SetSize(w, h);
  }
}

void UIButton::SetPosition(float x, float y) {
  UILabel::SetPosition(x, y);
  // w and h are filled only by PressedRect and are not used afterwards, since a move leaves the
  // sizes as they are.
  float left = x, top = y, w, h;
  if (Transformed()) PressedRect(left, top, w, h);
  for (UISprite* face : {&sprite, &pressedFace, &hoverFace, &pressedHoverFace}) face->SetPosition(left, top);
}

void UIButton::SetSize(float w, float h) { UILabel::SetSize(w, h); }

void UIButton::SetColor(const Z_Color& c) {
  UILabel::SetColor(c);
  // While disabled, the pressed face keeps the disabled colour, and Enable gives it the normal
  // one.
  if (!disabled) pressedFace.SetColor(c);
}

void UIButton::SetDisabledColor(const Z_Color& c) {
  UILabel::SetDisabledColor(c);
  if (disabled) pressedFace.SetColor(c);
}

void UIButton::Draw() {
  // The hover face replaces the face under it unless that one is kept.
  const bool hoverShown = hovered && !disabled;
  UISprite& face = pressed ? pressedFace : sprite;
  if (!hoverShown || keepFaceUnderHover) face.Draw(false);
  // Drawn second, so a kept face lies beneath it; the text lines follow on top of both.
  if (hoverShown) (pressed ? pressedHoverFace : hoverFace).Draw(false);
  if (text.IsEmpty()) return;
  for (auto* n = lines.Head(); n; n = n->next) n->value.Draw();
}

void UIButton::OnScreenResize() {
  pressedFace.Relayout();
  hoverFace.Relayout();
  pressedHoverFace.Relayout();
  UILabel::OnScreenResize();
}

void UIButton::Enable() {
  if (!disabled) return;
  UILabel::Enable();
  pressedFace.SetColor(color);
}

void UIButton::Disable() {
  if (disabled) return;
  UILabel::Disable();
  pressedFace.SetColor(disabledColor);
  // A held button is let go without a click, while a toggle keeps its state through being
  // disabled.
  if (!toggle) Release(false, 0);
}

void UIButton::FocusGained() {
  UILabel::FocusGained();
  Notify(kEventButtonFocusGained, 0);
}

void UIButton::FocusLost() {
  UILabel::FocusLost();
  if (!toggle) Release(false, 0);
  Notify(kEventButtonFocusLost, 0);
}

void UIButton::MouseEnter() {
  UILabel::MouseEnter();
  // Only the flag depends on hoverEnabled; the notification is sent either way.
  if (hoverEnabled) hovered = true;
  Notify(kEventButtonMouseEnter, 0);
}

void UIButton::MouseLeave() {
  UILabel::MouseLeave();
  if (hoverEnabled) hovered = false;
  Notify(kEventButtonMouseLeave, 0);
}

bool UIButton::HitTest(float x, float y) const {
  // Only a toggle is tested against its pressed rectangle. A momentary button keeps its full area,
  // so a release near the edge still clicks although the drawn face has shrunk.
  if (!(toggle && Transformed())) return UILabel::HitTest(x, y);
  float left, top, w, h;
  PressedRect(left, top, w, h);
  return x >= left && x <= left + w && y >= top && y <= top + h;
}

bool UIButton::IntersectsRect(float l, float t, float r, float b) const {
  if (!(toggle && Transformed())) return UILabel::IntersectsRect(l, t, r, b);
  float left, top, w, h;
  PressedRect(left, top, w, h);
  // Rectangles that merely touch count as intersecting, matching the inclusive edges in HitTest.
  return !(left + w < l || r < left || top + h < t || b < top);
}

void UIButton::OnLButtonDown(float, float, uint32_t modifiers) {
  // The capture brings the release here even when the mouse has left.
  CaptureMouse();
  if (!pressed) Press(modifiers);
  else if (toggle) Release(false, modifiers);
}

void UIButton::OnLButtonUp(float x, float y, uint32_t modifiers) {
  // The hit test is evaluated before Release changes the state; letting go outside gives a release
  // without a click.
  if (pressed && !toggle) Release(HitTest(x, y), modifiers);
  ReleaseMouse();
}

void UIButton::LayoutText() {
  UILabel::LayoutText();
  PlaceFaces();
}

void UIButton::PlaceLines() {
  UILabel::PlaceLines();
  if (!Transformed()) return;
  float left, top, w, h;
  PressedRect(left, top, w, h);
  for (auto* n = lines.Head(); n; n = n->next) {
    UIText& line = n->value;
    // The offset is added to where the label has just put the line, so repeating this loop alone
    // would shift the text again. Text is moved but not scaled.
    line.SetPosition(line.x + pressOffsetX, line.y + pressOffsetY);
    // The clip follows the pressed rectangle inside the margins: left 57, width 90 and margin 4
    // clip from 61 to 143.
    line.SetClipRect(left + marginX, top + marginY, left + w - marginX, top + h - marginY);
  }
}

void UIButton::Press(uint32_t modifiers) {
  if (pressed) return;
  // Set before the layout and the notification, so both see the new state. The test above keeps a
  // repeated press from notifying twice.
  pressed = true;
  if (pressTransform) LayoutText();
  Notify(kEventButtonPressed, int32_t(modifiers));
}

void UIButton::Release(bool clicked, uint32_t modifiers) {
  if (!pressed) return;
  pressed = false;
  if (pressTransform) LayoutText();
  Notify(kEventButtonReleased, int32_t(modifiers));
  // The click always follows the released event.
  if (clicked) Notify(kEventButtonClicked, int32_t(modifiers));
}

// Setting the state from code sends the same pressed and released events as the mouse does, with
// no modifiers.
void UIButton::SetToggleState(bool on) {
  if (!toggle) return;
  if (on) Press(0);
  else Release(false, 0);
}

void UIButton::SetHoverEnabled(bool on) {
  hoverEnabled = on;
  // MouseLeave no longer clears the flag once hovering is off, so it would stay set.
  if (!on) hovered = false;
}

void UIButton::SetHoverColor(const Z_Color& c) {
  hoverColor = c;
  hoverFace.SetColor(c);
  pressedHoverFace.SetColor(c);
}

void UIButton::SetFaceImage(int32_t index, int32_t& stored, uint32_t& handle, UISprite& face) {
  // An index whose animation could not be acquired is stored too, so asking for it again does not
  // retry; setting -1 first does.
  if (index == stored) return;
  if (handle) UVAnimationCache::Instance().Release(handle);
  handle = 0;
  stored = index;
  if (index >= 0) handle = UVAnimationCache::Instance().Acquire(uint32_t(index));
  // Also reached with handle 0, so that the face lets go of the animation released above.
  face.SetAnimation(handle);
}

void UIButton::SetPressedImage(int32_t index) { SetFaceImage(index, pressedImage, pressedHandle, pressedFace); }
void UIButton::SetHoverImage(int32_t index) { SetFaceImage(index, hoverImage, hoverHandle, hoverFace); }
void UIButton::SetPressedHoverImage(int32_t index) {
  SetFaceImage(index, pressedHoverImage, pressedHoverHandle, pressedHoverFace);
}
