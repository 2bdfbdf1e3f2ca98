/*
 * Shows a picture through a sprite, holding one use of a UV animation from the shared cache.
 * SetImageIndex takes and returns that use, and the copy operations, the descriptor and SetTexture
 * all go through it. The sprite only names the animation, so its handle must match imageHandle.
 */
#include "ui/UIImage.h"

#include "render/UVAnimationCache.h"
#include "ui/UIImageDescriptor.h"

UIImage::UIImage(const UIImage& o) : UIWidget(o), sprite(o.sprite) {
  // The sprite copy names the source's animation until this copy holds its own use.
  sprite.SetAnimation(0);
  SetImageIndex(o.imageIndex);
}

UIImage& UIImage::operator=(const UIImage& o) {
  if (&o == this) return *this;
  UIWidget::operator=(o);
  const uint32_t held = imageHandle;
  sprite = o.sprite;
  // The copied sprite names the source's animation. Putting this widget's own handle back matters
  // when both indices are equal, because SetImageIndex then returns without touching the sprite.
  sprite.SetAnimation(held);
  SetImageIndex(o.imageIndex);
  return *this;
}

UIImage::~UIImage() { UIImage::ReleaseResources(); }

void UIImage::ApplyDescriptor() {
  UIWidget::ApplyDescriptor();
  if (descriptor && descriptor->GetType() == kWidgetImage)
    SetImageIndex(static_cast<const UIImageDescriptor*>(descriptor)->imageIndex);
}

void UIImage::ReleaseResources() {
  if (imageHandle) UVAnimationCache::Instance().Release(imageHandle);
  imageHandle = 0;
  // The index goes with the use, so the next SetImageIndex takes a new one.
  imageIndex = -1;
  sprite.SetAnimation(0);
  // A texture set by SetTexture has no cache handle, so it is cleared separately.
  sprite.texture = 0;
}

void UIImage::Update(uint32_t now) {
  UIWidget::Update(now);
  sprite.animation.Update(now);
}

void UIImage::SetPosition(float x, float y) {
  UIWidget::SetPosition(x, y);
  sprite.SetPosition(x, y);
}

void UIImage::SetSize(float w, float h) {
  UIWidget::SetSize(w, h);
  sprite.SetSize(w, h);
}

void UIImage::SetColor(const Z_Color& c) {
  color = c;
  // While disabled, the colour is only stored; Enable applies it.
  if (!disabled) sprite.SetColor(c);
}

void UIImage::SetDisabledColor(const Z_Color& c) {
  disabledColor = c;
  if (disabled) sprite.SetColor(c);
}

void UIImage::Draw() { sprite.Draw(false); }

void UIImage::OnScreenResize() { sprite.Relayout(); }

void UIImage::Enable() {
  if (!disabled) return;
  disabled = false;
  sprite.SetColor(color);
}

void UIImage::Disable() {
  if (disabled) return;
  disabled = true;
  sprite.SetColor(disabledColor);
}

void UIImage::SetTexture(uint32_t texture) {
  // Comes before the texture is set, so that unbinding the old picture cannot disturb the new
  // texture.
  SetImageIndex(-1);
  sprite.texture = texture;
}

void UIImage::SetImageIndex(int32_t index) {
  if (index == imageIndex) return;
  if (imageHandle) UVAnimationCache::Instance().Release(imageHandle);
  imageHandle = 0;
  // Recorded even if Acquire yields no handle, so asking for the same index again does not retry
  // until the index changes or ReleaseResources resets it.
  imageIndex = index;
  if (index >= 0) imageHandle = UVAnimationCache::Instance().Acquire(uint32_t(index));
  sprite.SetAnimation(imageHandle);
}
