/*
 * Passes a widget's position, orientation and colour alpha on to its holder, which owns the effect
 * and keeps those values for the next one it creates. The descriptor chooses the effect; starting
 * and stopping are separate calls that use the widget's last update time.
 */
#include "ui/UIEffect.h"

#include "effects/Effect.h"
#include "ui/UIEffectDescriptor.h"

UIEffect::UIEffect(const UIEffect& o) : UIWidget(o) { *this = o; }

UIEffect& UIEffect::operator=(const UIEffect& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  holder.Destroy();
  // Without this, a copy between two widgets of the same index would end with no effect, as
  // SetEffect returns early on an equal index.
  effectIndex = -1;
  // Written straight to the fields, since the old effect is gone and SetEffect below creates the
  // new one from them.
  holder.position = o.holder.position;
  holder.opacity = o.holder.opacity;
  SetOrientation(o.orientation);
  SetEffect(o.effectIndex);
  return *this;
}

UIEffect::~UIEffect() { UIEffect::ReleaseResources(); }

void UIEffect::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (!descriptor || descriptor->GetType() != kWidgetEffect) return;
  const auto& d = *static_cast<const UIEffectDescriptor*>(descriptor);
  SetEffect(d.effectIndex);
  SetOrientation(d.orientation);
}

void UIEffect::ReleaseResources() {
  holder.Destroy();
  effectIndex = -1;
}

void UIEffect::SetPositionVector(const Z_Vector& v) {
  UIWidget::SetPositionVector(v);
  holder.SetPosition(v);
}

void UIEffect::SetColor(const Z_Color& c) {
  color = c;
  if (!disabled) holder.SetOpacity(float(c.Alpha()) / 255.0f);
}

void UIEffect::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) holder.SetOpacity(float(c.Alpha()) / 255.0f);
}

void UIEffect::SetEffect(int32_t index) {
  // Applying the same descriptor again therefore leaves a running effect undisturbed.
  if (index == effectIndex) return;
  effectIndex = index;
  holder.Destroy();
  if (index != -1) holder.Create(index);
}

void UIEffect::SetOrientation(const Z_Quaternion& q) {
  orientation = q;
  holder.SetOrientation(q);
}

void UIEffect::RestartEffect() {
  if (Effect* e = holder.Resolve()) e->Start(lastUpdateTime);
}

void UIEffect::StopEffect() {
  if (Effect* e = holder.Resolve()) e->Stop(lastUpdateTime);
}
