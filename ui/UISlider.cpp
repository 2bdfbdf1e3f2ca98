/*
 * Runs a slider whose thumb rests on one of a fixed number of evenly spaced stops. A press starts
 * a drag and captures the mouse, OnMouseMove turns the pointer into the nearest stop, and
 * SetSliderPosition stores it, moves the thumb and sends the change event. The stops span
 * travelFraction of the length, centred on the bar; OnMouseMove and PlaceThumb both work from that
 * span and must agree on it. Setters that affect the geometry end in PlaceThumb, which also
 * refreshes the thumbRect used for hit testing.
 */
#include "ui/UISlider.h"

#include "ui/UIAnimationUse.h"
#include "ui/UISliderDescriptor.h"

namespace {

float ClampSliderValue(float v, float lo, float hi) {
  // NaN fails both comparisons below and would pass through, so it becomes 0 here.
  if (!(v == v)) return 0.0f;
  return v < lo ? lo : (v > hi ? hi : v);
}

}  // namespace

UISlider::UISlider(const UISlider& o) : UIWidget(o) { *this = o; }

UISlider& UISlider::operator=(const UISlider& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  for (uint32_t p = 0; p < kPartCount; ++p) {
    parts[p] = o.parts[p];
    // The sprite copy names the source's animation until this slider holds its own use.
    parts[p].SetAnimation(partHandles[p]);
  }
  travelFraction = o.travelFraction;
  positionCount = o.positionCount;
  thumbWidth = o.thumbWidth;
  thumbHeight = o.thumbHeight;
  thumbOffset = o.thumbOffset;
  vertical = o.vertical;
  dragging = o.dragging;
  sliderPosition = o.sliderPosition;
  thumbRect = o.thumbRect;
  // Runs after the sprites carry this slider's own handles again; an unchanged index keeps its
  // use.
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, o.partAnimationIndexes[p]);
  return *this;
}

UISlider::~UISlider() { UISlider::ReleaseResources(); }

void UISlider::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (!descriptor || descriptor->GetType() != kWidgetSlider) return;
  const auto& d = *static_cast<const UISliderDescriptor*>(descriptor);
  // The setters place the thumb themselves, so no layout call follows. The current stop is not
  // part of the descriptor and stays unless the new count cuts it off.
  SetVertical(d.vertical != 0);
  SetTravelFraction(d.travelFraction);
  // Through the setter, so that a count of 0 from a file counts as 1.
  SetPositionCount(d.positionCount);
  SetThumbWidth(d.thumbWidth);
  SetThumbHeight(d.thumbHeight);
  SetThumbOffset(d.thumbOffset);
  SetPartAnimation(kTrack, d.trackImage);
  SetPartAnimation(kThumb, d.thumbImage);
  SetPartAnimation(kThumbPressed, d.thumbPressedImage);
}

void UISlider::ReleaseResources() {
  for (uint32_t p = 0; p < kPartCount; ++p) {
    RetakeAnimationUse(partHandles[p], -1);
    // The index goes with the use, so the next SetPartAnimation takes a new one.
    partAnimationIndexes[p] = -1;
    parts[p].SetAnimation(0);
  }
}

void UISlider::Update(uint32_t now) {
  UIWidget::Update(now);
  parts[kTrack].animation.Update(now);
  parts[dragging ? kThumbPressed : kThumb].animation.Update(now);
}

void UISlider::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  parts[kTrack].SetPosition(x, y);
  PlaceThumb();
}

void UISlider::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  parts[kTrack].SetSize(w, h);
  PlaceThumb();
}

void UISlider::ColorParts(const Z_Color& c) {
  // The pressed thumb is coloured too, unlike the pressed images of a scroll bar.
  for (UISprite& s : parts) s.SetColor(c);
}

void UISlider::SetColor(const Z_Color& c) {
  color = c;
  if (!disabled) ColorParts(c);
}

void UISlider::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) ColorParts(c);
}

void UISlider::Draw() {
  parts[kTrack].Draw(false);
  parts[dragging ? kThumbPressed : kThumb].Draw(false);
}

void UISlider::OnScreenResize() {
  for (UISprite& s : parts) s.Relayout();
  PlaceThumb();
}

void UISlider::Enable() {
  disabled = false;
  ColorParts(color);
}

void UISlider::Disable() {
  disabled = true;
  ColorParts(disabledColor);
  dragging = false;
}

void UISlider::FocusGained() {
  UIWidget::FocusGained();
  Notify(kEventSliderFocusGained, 0);
}

void UISlider::FocusLost() {
  UIWidget::FocusLost();
  Notify(kEventSliderFocusLost, 0);
}

// The thumb can be larger than the bar or offset from it, so its overhanging part has to count as
// a hit.
bool UISlider::HitTest(float x, float y) const { return UIWidget::HitTest(x, y) || thumbRect.Contains(x, y); }

void UISlider::OnLButtonDown(float x, float y, uint32_t modifiers) {
  if (thumbRect.Contains(x, y)) {
    dragging = true;
  } else if (HitTest(x, y)) {
    // Must be set before the call, as OnMouseMove ignores a slider that is not being dragged. A
    // press on the thumb skips that call and leaves the stop alone until the pointer moves.
    dragging = true;
    OnMouseMove(x, y, modifiers);
  } else {
    return;
  }
  CaptureMouse();
}

void UISlider::OnLButtonUp(float, float, uint32_t) {
  dragging = false;
  ReleaseMouse();
}

// For a slider at 0.2, 0.4 wide, with a travel fraction of 0.5 and 5 stops, the travel runs from
// 0.3 to 0.5. A pointer at 0.41 gives 0.11 / 0.2 * 4 + 0.5 = 2.7, cut to stop 2; the added half
// makes the cut round to the nearest stop.
void UISlider::OnMouseMove(float x, float y, uint32_t) {
  if (!dragging) return;
  const float f = travelFraction;
  const float L = vertical ? height : width;
  const float travel = f * L;
  if (!(travel > 0.0f)) return;
  const float origin = vertical ? position.y : position.x;
  const float c = vertical ? y : x;
  const float start = origin + (1.0f - f) * L * 0.5f;
  const float end = origin + L - (1.0f - f) * L * 0.5f;
  const uint32_t last = positionCount - 1;
  if (c <= start) {
    SetSliderPosition(0);
  } else if (c >= end) {
    SetSliderPosition(last);
  } else {
    // Clamped before the conversion: a NaN pointer or a stop count past a
    // float's precision cannot give a value an unsigned cannot hold.
    const float nearest = ClampSliderValue((c - start) / travel * float(last) + 0.5f, 0.0f, float(last));
    SetSliderPosition(uint32_t(nearest));
  }
}

void UISlider::SetSliderPosition(uint32_t index) {
  // The count is kept at 1 or more by SetPositionCount; at 0 the subtraction would wrap and let
  // any index through.
  if (index > positionCount - 1) index = positionCount - 1;
  // Moves within the same stop end here, so a drag sends one event per change of stop.
  if (index == sliderPosition) return;
  sliderPosition = index;
  PlaceThumb();
  Notify(kEventSliderChanged, 0);
}

void UISlider::SetPositionCount(uint32_t n) {
  positionCount = n ? n : 1;
  // Shrinking the count can send the change event: going from 10 stops to 5 while on stop 8 moves
  // to stop 4. Otherwise the thumb still has to be placed, as the spacing has changed.
  if (sliderPosition >= positionCount) SetSliderPosition(positionCount - 1);
  else PlaceThumb();
}

void UISlider::SetVertical(bool on) {
  if (on == vertical) return;
  vertical = on;
  PlaceThumb();
}

void UISlider::Change(float& field, float value) {
  if (value == field) return;
  field = value;
  PlaceThumb();
}

void UISlider::SetTravelFraction(float f) { Change(travelFraction, ClampSliderValue(f, 0.0f, 1.0f)); }

void UISlider::SetThumbWidth(float w) {
  if (w == thumbWidth) return;
  thumbWidth = w;
  parts[kThumb].SetWidth(w);
  parts[kThumbPressed].SetWidth(w);
  PlaceThumb();
}

void UISlider::SetThumbHeight(float h) {
  if (h == thumbHeight) return;
  thumbHeight = h;
  parts[kThumb].SetHeight(h);
  parts[kThumbPressed].SetHeight(h);
  PlaceThumb();
}

// The offset shifts the thumb across the axis, in the same units as the position.
void UISlider::SetThumbOffset(float offset) { Change(thumbOffset, ClampSliderValue(offset, -1.0f, 1.0f)); }

void UISlider::SetPartAnimation(uint32_t part, int32_t index) {
  // ReleaseResources sets the indexes to -1, so applying the same index afterwards gets past this
  // test and takes a use again.
  if (part >= kPartCount || index == partAnimationIndexes[part]) return;
  partAnimationIndexes[part] = index;
  RetakeAnimationUse(partHandles[part], index);
  parts[part].SetAnimation(partHandles[part]);
}

void UISlider::PlaceThumb() {
  const float x = position.x, y = position.y, w = width, h = height, f = travelFraction;
  const float L = vertical ? h : w;
  // A single stop has no spacing; the test avoids dividing by zero and leaves the thumb at the
  // start of the travel.
  const float step = positionCount > 1 ? f * L / float(positionCount - 1) : 0.0f;
  const float along = float(sliderPosition) * step;
  float tx, ty;
  if (vertical) {
    tx = x + (w - thumbWidth) * 0.5f + thumbOffset;
    ty = y + (1.0f - f) * h * 0.5f - thumbHeight * 0.5f + along;
  } else {
    // Half the thumb's width is taken off to centre it on the stop: with the slider at 0.2, 0.4
    // wide, a fraction of 0.5, 5 stops and a thumb 0.04 wide, stop 2 lies at 0.4 and tx is 0.38.
    tx = x + (1.0f - f) * w * 0.5f - thumbWidth * 0.5f + along;
    ty = y + (h - thumbHeight) * 0.5f + thumbOffset;
  }
  for (uint32_t p : {kThumb, kThumbPressed}) {
    parts[p].SetPosition(tx, ty);
    parts[p].SetSize(thumbWidth, thumbHeight);
  }
  thumbRect.Set(tx, ty, tx + thumbWidth, ty + thumbHeight);
}
