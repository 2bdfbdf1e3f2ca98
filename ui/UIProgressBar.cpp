/*
 * Shows a value as the uncovered share of a full-size fill picture. Position, size, value,
 * direction and screen changes all end in PlaceMask, which lays the mask over the unfilled part.
 * Draw then relies on order: the mask has to reach the depth buffer before the fill is tested
 * against it. The fill and the track each hold an animation use through partHandles, taken in
 * SetPartAnimation and given back in ReleaseResources.
 */
#include "ui/UIProgressBar.h"

#include "ui/UIAnimationUse.h"
#include "ui/UIManager.h"
#include "ui/UIProgressBarDescriptor.h"

UIProgressBar::UIProgressBar() {
  // The mask changes no pixel (transparent, blended) but leaves its depth,
  // which hides the fill behind it; it needs no alpha test, which would drop it.
  mask.SetColor(Z_Color(0u));
  mask.SetZ(kMaskDepth);
  mask.blend = false;
  mask.extra = true;
  fill.extra = true;
  track.SetColor(trackColor);
}

UIProgressBar::UIProgressBar(const UIProgressBar& o) : UIProgressBar() { *this = o; }

UIProgressBar& UIProgressBar::operator=(const UIProgressBar& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  fill = o.fill;
  track = o.track;
  mask = o.mask;
  // The sprite copies name the source's animations until this bar holds its own uses.
  fill.SetAnimation(partHandles[kFill]);
  track.SetAnimation(partHandles[kTrack]);
  trackColor = o.trackColor;
  // These are set directly, without PlaceMask, because the copied mask is already placed for them.
  vertical = o.vertical;
  fromEnd = o.fromEnd;
  value = o.value;
  for (uint32_t p = 0; p < kPartCount; ++p) SetPartAnimation(p, o.partAnimationIndexes[p]);
  return *this;
}

UIProgressBar::~UIProgressBar() { UIProgressBar::ReleaseResources(); }

void UIProgressBar::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (!descriptor || descriptor->GetType() != kWidgetProgressBar) return;
  const auto& d = *static_cast<const UIProgressBarDescriptor*>(descriptor);
  SetVertical(d.vertical != 0);
  SetFromEnd(d.fromEnd != 0);
  SetPartAnimation(kFill, d.fillImage);
  SetPartAnimation(kTrack, d.trackImage);
}

void UIProgressBar::ReleaseResources() {
  for (uint32_t p = 0; p < kPartCount; ++p) {
    RetakeAnimationUse(partHandles[p], -1);
    // The index goes with the use, so the next SetPartAnimation takes a new one.
    partAnimationIndexes[p] = -1;
  }
  fill.SetAnimation(0);
  track.SetAnimation(0);
}

void UIProgressBar::Update(uint32_t now) {
  UIWidget::Update(now);
  track.animation.Update(now);
  fill.animation.Update(now);
}

void UIProgressBar::Animate(float t) {
  UIWidget::Animate(t);
  if (!descriptor) return;
  // The evaluators move the descriptor's key track cursor, nothing else.
  auto* d = const_cast<UIWidgetDescriptor*>(descriptor);
  // Starts as the present colour, so if the evaluation writes nothing, SetTrackColor sees no
  // change.
  Z_Color c = trackColor;
  d->EvaluateKeyColor(t, 0, c);
  SetTrackColor(c);
}

void UIProgressBar::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  fill.SetPosition(x, y);
  track.SetPosition(x, y);
  // Comes after the base call, since PlaceMask reads the position stored there.
  PlaceMask();
}

void UIProgressBar::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  fill.SetSize(w, h);
  track.SetSize(w, h);
  PlaceMask();
}

// Picks the colour from the disabled flag, so Enable and Disable call the base before this.
void UIProgressBar::ColorFill() { fill.SetColor(disabled ? disabledColor : color); }

void UIProgressBar::SetColor(const Z_Color& c) {
  color = c;
  ColorFill();
}

void UIProgressBar::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  ColorFill();
}

void UIProgressBar::Enable() {
  UIWidget::Enable();
  ColorFill();
}

void UIProgressBar::Disable() {
  UIWidget::Disable();
  ColorFill();
}

void UIProgressBar::Draw() {
  track.Draw(false);
  // At 1 nothing is unfilled, so no mask is needed.
  if (value < 1.0f) UIManager::QueueBatchItem(&mask);
  fill.Draw(false);
}

void UIProgressBar::OnScreenResize() {
  fill.Relayout();
  track.Relayout();
  mask.Relayout();
  PlaceMask();
}

void UIProgressBar::SetValue(float v) {
  // Clamping alone keeps NaN, which would leave the mask's size undefined.
  if (!(v == v)) v = 0.0f;
  v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
  if (v == value) return;
  value = v;
  PlaceMask();
}

void UIProgressBar::SetVertical(bool on) {
  if (on == vertical) return;
  vertical = on;
  PlaceMask();
}

void UIProgressBar::SetFromEnd(bool on) {
  if (on == fromEnd) return;
  fromEnd = on;
  PlaceMask();
}

void UIProgressBar::SetTrackColor(const Z_Color& c) {
  if (c.argb == trackColor.argb) return;
  trackColor = c;
  track.SetColor(c);
}

void UIProgressBar::SetPartAnimation(uint32_t part, int32_t index) {
  // An unknown part is ignored, which keeps the array accesses below in range.
  if (part >= kPartCount) return;
  partAnimationIndexes[part] = index;
  RetakeAnimationUse(partHandles[part], index);
  (part == kFill ? fill : track).SetAnimation(partHandles[part]);
}

void UIProgressBar::PlaceMask() {
  // Written as negated comparisons so that NaN is turned away as well as zero and negative sizes.
  // SetSize calls this again once there is an area.
  if (!(width > 0.0f) || !(height > 0.0f)) return;
  const float x = position.x, y = position.y;
  if (vertical) {
    const float filled = height * value;
    mask.SetSize(width, height - filled);
    mask.SetPosition(x, fromEnd ? y : y + filled);
  } else {
    const float filled = width * value;
    // With x 0.1, width 0.4 and value 0.75, 0.3 is filled and the mask is 0.1 wide. It sits at
    // 0.4, or at 0.1 when filling from the end.
    mask.SetSize(width - filled, height);
    mask.SetPosition(fromEnd ? x : x + filled, y);
  }
}
