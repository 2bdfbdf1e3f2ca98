#include "ui/UIModelView.h"

#include "render/Z_Rasterizer.h"
#include "ui/UIModelViewDescriptor.h"

UIModelView::UIModelView() { members.Init(8, 8); }

UIModelView::UIModelView(const UIModelView& o) : UIWidget(o) {
  members.Init(8, 8);
  groupKey = o.groupKey;
}

UIModelView& UIModelView::operator=(const UIModelView& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  // Members are widgets of the screen that builds it; a copy starts without.
  members.Init(8, 8);
  groupKey = o.groupKey;
  renderTexture = 0;
  return *this;
}

void UIModelView::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (descriptor && descriptor->GetType() == kWidgetModelView)
    groupKey = static_cast<const UIModelViewDescriptor*>(descriptor)->viewportGroupKey;
}

bool UIModelView::GetTextureRect(int32_t out[4]) const {
  if (!renderTexture) return false;
  int w = 0, h = 0;
  Z_Rasterizer::GetScreenSize(w, h);
  out[0] = int32_t(float(w) * position.x);
  out[1] = int32_t(float(h) * position.y);
  out[2] = int32_t(float(w) * (position.x + width));
  out[3] = int32_t(float(h) * (position.y + height));
  return true;
}
