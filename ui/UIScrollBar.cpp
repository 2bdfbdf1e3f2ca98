/*
 * Runs a scroll bar that reports what the user asks for and leaves the moving to the widget that
 * owns it. Presses, held-arrow repeats from Update and drags all end in Act, which sends action 0
 * (back), 1 (forward) or 2 (go to a fraction) to the owner; the thumb moves once SetValue is
 * called. Changes of position, size or part lengths run Layout, which places track and arrows and
 * then the thumb, and the thumbRect stored there serves the later hit tests and grabs. The part
 * handles are this bar's own animation uses, changed together with their indexes.
 */
#include "ui/UIScrollBar.h"

#include <cmath>

#include "foundation/TimeUtil.h"
#include "ui/UIAnimationUse.h"
#include "ui/UIScrollBarDescriptor.h"

namespace {

// Both delays are in the units of Update's now: with repeatStart at 1000 the first repeat comes at
// the first Update past 1400, and later ones need more than 100 since the previous repeat.
constexpr uint32_t kFirstRepeatDelay = 400;
constexpr uint32_t kRepeatDelay = 100;
// A fraction of the step: with a step of 0.25, a value up to 0.000025 short of a multiple counts
// as that multiple.
constexpr float kStepTolerance = 1.0e-4f;
constexpr uint32_t kNormalParts[4] = {UIScrollBar::kTrack, UIScrollBar::kDecrement, UIScrollBar::kIncrement,
                                      UIScrollBar::kThumb};

}  // namespace

UIScrollBar::UIScrollBar(const UIScrollBar& o) : UIWidget(o) { *this = o; }

UIScrollBar& UIScrollBar::operator=(const UIScrollBar& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  // partHandles must stay out of the copy, or both bars would give back the same use.
  for (uint32_t p = 0; p < kPartCount; ++p) {
    parts[p] = o.parts[p];
    // The sprite copy names the source's animation until this bar holds its own use.
    parts[p].SetAnimation(partHandles[p]);
  }
  vertical = o.vertical;
  snapToStep = o.snapToStep;
  arrowLength = o.arrowLength;
  thumbLength = o.thumbLength;
  thickness = o.thickness;
  lastPointerX = o.lastPointerX;
  lastPointerY = o.lastPointerY;
  step = o.step;
  value = o.value;
  decrementPressed = o.decrementPressed;
  incrementPressed = o.incrementPressed;
  dragging = o.dragging;
  thumbRect = o.thumbRect;
  grabOffset = o.grabOffset;
  repeatStart = o.repeatStart;
  repeatDelay = o.repeatDelay;
  // The source's owner is not this bar's: the embedding widget re-points it.
  ownerWidget = nullptr;
  // A part whose index already matches keeps the use it holds; the others trade theirs for a new
  // one.
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, o.partAnimationIndexes[p]);
  return *this;
}

// A virtual call from the base destructor would no longer reach this class's override, so the uses
// have to be given back here.
UIScrollBar::~UIScrollBar() { UIScrollBar::ReleaseResources(); }

void UIScrollBar::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  // The cast below is valid only for a scroll bar descriptor; with another type just the base
  // settings apply.
  if (!descriptor || descriptor->GetType() != kWidgetScrollBar) return;
  const auto& d = *static_cast<const UIScrollBarDescriptor*>(descriptor);
  vertical = d.vertical != 0;
  snapToStep = d.snapToStep != 0;
  arrowLength = d.arrowLength;
  thumbLength = d.thumbLength;
  thickness = d.thickness;
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, d.partAnimations[p]);
  // The lengths above were stored without a layout, so this one call puts the thickness across the
  // axis and places the parts.
  SetSize(width, height);
}

void UIScrollBar::ReleaseResources() {
  for (uint32_t p = 0; p < kPartCount; ++p) {
    RetakeAnimationUse(partHandles[p], -1);
    // The index goes with the use, so the next SetPartAnimation takes a new one.
    partAnimationIndexes[p] = -1;
    parts[p].SetAnimation(0);
  }
}

void UIScrollBar::Update(uint32_t now) {
  UIWidget::Update(now);
  // Just the four images that Draw shows advance; a pressed image stands still while its part is
  // not held.
  parts[kTrack].animation.Update(now);
  parts[decrementPressed ? kDecrementPressed : kDecrement].animation.Update(now);
  parts[incrementPressed ? kIncrementPressed : kIncrement].animation.Update(now);
  parts[dragging ? kThumbPressed : kThumb].animation.Update(now);
  // Only while the pointer stays on the held arrow: moving off pauses the repeat.
  const bool decrement = decrementPressed && HitDecrementArrow(lastPointerX, lastPointerY);
  const bool increment = incrementPressed && HitIncrementArrow(lastPointerX, lastPointerY);
  for (int32_t action : {0, 1}) {
    if (!(action == 0 ? decrement : increment)) continue;
    if (ElapsedTicks(now, repeatStart) <= repeatDelay) continue;
    Act(action, 0.0f);
    // Counting again from now gives at most one step per Update for an arrow, so a long frame is
    // not followed by a burst of steps.
    repeatStart = now;
    repeatDelay = kRepeatDelay;
  }
}

void UIScrollBar::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  Layout();
}

void UIScrollBar::SetSize(float w, float h) {
  if (vertical) UIWidget::SetSize(thickness, h);
  else UIWidget::SetSize(w, thickness);
  Layout();
}

void UIScrollBar::ColorNormalParts(const Z_Color& c) {
  for (uint32_t p : kNormalParts) parts[p].SetColor(c);
}

void UIScrollBar::SetColor(const Z_Color& c) {
  color = c;
  // While disabled the colour is only stored, and Enable applies it later.
  if (!disabled) ColorNormalParts(c);
}

void UIScrollBar::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) ColorNormalParts(c);
}

void UIScrollBar::Draw() {
  parts[kTrack].Draw(false);
  parts[decrementPressed ? kDecrementPressed : kDecrement].Draw(false);
  parts[incrementPressed ? kIncrementPressed : kIncrement].Draw(false);
  parts[dragging ? kThumbPressed : kThumb].Draw(false);
}

void UIScrollBar::OnScreenResize() {
  for (UISprite& s : parts) s.Relayout();
}

void UIScrollBar::Enable() {
  if (!disabled) return;
  disabled = false;
  ColorNormalParts(color);
}

void UIScrollBar::Disable() {
  if (disabled) return;
  disabled = true;
  ColorNormalParts(disabledColor);
  // Without this, a held arrow would go on repeating from Update while the bar is disabled.
  decrementPressed = incrementPressed = dragging = false;
}

void UIScrollBar::OnLButtonDown(float x, float y, uint32_t) {
  lastPointerX = x;
  lastPointerY = y;
  // The decrement arrow wins where the two overlap, as on a bar shorter than both arrows together.
  if (HitDecrementArrow(x, y) || HitIncrementArrow(x, y)) {
    const bool back = HitDecrementArrow(x, y);
    (back ? decrementPressed : incrementPressed) = true;
    Act(back ? 0 : 1, 0.0f);
    // The first step has already been sent; the repeat is timed from the last update because
    // Update compares this start with its own now.
    repeatStart = lastUpdateTime;
    repeatDelay = kFirstRepeatDelay;
    return;
  }
  // Whatever is not an arrow starts a drag, with no test against the track, so the caller must
  // already have found the point on the bar.
  dragging = true;
  if (HitThumb(x, y)) {
    // Keeping the distance to the thumb's near edge lets a drag begin without the thumb jumping.
    grabOffset = vertical ? y - thumbRect.minY : x - thumbRect.minX;
    return;
  }
  // On the track the thumb jumps to centre on the pointer and stays grabbed:
  // there is no page step.
  grabOffset = 0.5f * (vertical ? thumbRect.maxY - thumbRect.minY : thumbRect.maxX - thumbRect.minX);
  DragTo(x, y);
}

void UIScrollBar::OnLButtonUp(float, float, uint32_t) { decrementPressed = incrementPressed = dragging = false; }

void UIScrollBar::OnMouseMove(float x, float y, uint32_t) {
  lastPointerX = x;
  lastPointerY = y;
  if (dragging) DragTo(x, y);
}

// The inverse of PlaceThumb. For a horizontal bar at 0.2, 0.5 wide, with arrows of 0.02 and a
// thumb of 0.06, the travel is 0.4; a pointer at 0.45 with a grab offset of 0.03 gives (0.45 -
// 0.25) / 0.4 = 0.5. The result may lie outside 0..1, and SetValue does the clamping.
void UIScrollBar::DragTo(float x, float y) {
  const float length = vertical ? height : width;
  const float travel = length - 2.0f * arrowLength - thumbLength;
  // A bar not longer than its arrows and thumb has nowhere to drag to.
  if (!(travel > 0.0f)) return;
  const float origin = vertical ? position.y : position.x;
  const float pointer = vertical ? y : x;
  Act(2, (pointer - (origin + arrowLength + grabOffset)) / travel);
}

void UIScrollBar::SetVertical(bool on) {
  if (on == vertical) return;
  vertical = on;
  Layout();
}

void UIScrollBar::SetArrowLength(float l) {
  if (l == arrowLength) return;
  arrowLength = l;
  Layout();
}

void UIScrollBar::SetThumbLength(float l) {
  if (l == thumbLength) return;
  thumbLength = l;
  Layout();
}

void UIScrollBar::SetThickness(float t) {
  if (t == thickness) return;
  thickness = t;
  // The thickness is also the widget's width or height, so a plain Layout would not be enough.
  SetSize(width, height);
}

void UIScrollBar::SetPartAnimation(uint32_t part, int32_t index) {
  if (part >= kPartCount || index == partAnimationIndexes[part]) return;
  partAnimationIndexes[part] = index;
  RetakeAnimationUse(partHandles[part], index);
  parts[part].SetAnimation(partHandles[part]);
}

// Sends no action, so an owner can call it while handling one without starting a loop.
void UIScrollBar::SetValue(float v) {
  value = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  PlaceThumb();
}

float UIScrollBar::GetValue() const {
  // Snapping changes the answer, not the stored value or the thumb: with a step of 0.25, a stored
  // 0.6 reads as 0.5. The end is exempt because a step of 0.3 would otherwise turn 1 into 0.9.
  if (!snapToStep || value == 1.0f || !(step > 0.0f)) return value;
  // A value a rounding error short of a whole step is that step: cutting it
  // down would lose a step, and a step forward from there would land short
  // of it again, so the bar could never pass it.
  const float rest = std::fmod(value, step);
  if (step - rest <= step * kStepTolerance) return value;
  return value - rest;
}

void UIScrollBar::StepForward() {
  // At the end nothing is sent, whereas a press on the arrow itself sends its action whatever the
  // value.
  if (value != 1.0f) Act(1, 0.0f);
}

void UIScrollBar::StepBack() {
  if (value != 0.0f) Act(0, 0.0f);
}

bool UIScrollBar::HitDecrementArrow(float x, float y) const { return DecrementRect().Contains(x, y); }
bool UIScrollBar::HitIncrementArrow(float x, float y) const { return IncrementRect().Contains(x, y); }
bool UIScrollBar::HitThumb(float x, float y) const { return thumbRect.Contains(x, y); }

void UIScrollBar::Act(int32_t action, float v) {
  if (ownerWidget) ownerWidget->OnScrollBarAction(this, action, v);
  else UIWidget::OnScrollBarAction(this, action, v);
}

Z_Rect UIScrollBar::DecrementRect() const {
  const float x = position.x, y = position.y;
  return vertical ? Z_Rect(x, y, x + width, y + arrowLength) : Z_Rect(x, y, x + arrowLength, y + height);
}

Z_Rect UIScrollBar::IncrementRect() const {
  const float x = position.x, y = position.y;
  return vertical ? Z_Rect(x, y + height - arrowLength, x + width, y + height)
                  : Z_Rect(x + width - arrowLength, y, x + width, y + height);
}

// Has to run after a change to the position, size, orientation or arrow length, since the sprites
// keep their own rectangles.
void UIScrollBar::Layout() {
  const float x = position.x, y = position.y, w = width, h = height, L = arrowLength;
  if (vertical) {
    parts[kTrack].SetPosition(x, y + L);
    parts[kTrack].SetSize(w, h - 2.0f * L);
  } else {
    parts[kTrack].SetPosition(x + L, y);
    parts[kTrack].SetSize(w - 2.0f * L, h);
  }
  const Z_Rect dec = DecrementRect(), inc = IncrementRect();
  // Normal and pressed images share a rectangle, so switching between them in Draw needs no new
  // layout.
  for (uint32_t p : {kDecrement, kDecrementPressed}) {
    parts[p].SetPosition(dec.minX, dec.minY);
    parts[p].SetSize(dec.maxX - dec.minX, dec.maxY - dec.minY);
  }
  for (uint32_t p : {kIncrement, kIncrementPressed}) {
    parts[p].SetPosition(inc.minX, inc.minY);
    parts[p].SetSize(inc.maxX - inc.minX, inc.maxY - inc.minY);
  }
  PlaceThumb();
}

// The value spreads over the length left after both arrows and the thumb: a vertical bar at 0.1,
// 0.5 high, with arrows of 0.02, a thumb of 0.06 and a value of 0.5 puts the thumb's top at 0.1 +
// 0.02 + 0.2 = 0.32.
void UIScrollBar::PlaceThumb() {
  const float x = position.x, y = position.y, L = arrowLength, T = thumbLength;
  float tx, ty, tw, th;
  if (vertical) {
    tx = x;
    ty = y + L + value * (height - (T + 2.0f * L));
    tw = width;
    th = T;
  } else {
    tx = x + L + value * (width - (T + 2.0f * L));
    ty = y;
    tw = T;
    th = height;
  }
  for (uint32_t p : {kThumb, kThumbPressed}) {
    parts[p].SetPosition(tx, ty);
    parts[p].SetSize(tw, th);
  }
  thumbRect.Set(tx, ty, tx + tw, ty + th);
}
