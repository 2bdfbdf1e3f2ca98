#pragma once
#include "ui/UISprite.h"
#include "ui/UIWidget.h"

// One picture: a sprite bound to a UV animation of the interface, a still
// frame or an animated strip. It takes no focus and raises no events.
class UIImage : public UIWidget {
 public:
  UIImage() = default;
  // The copy takes its own use of the picture.
  UIImage(const UIImage& other);
  UIImage& operator=(const UIImage& other);
  ~UIImage() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetImage; }
  bool IsTabStop() const override { return false; }
  // A wholly transparent colour queues nothing.
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;

  // Gives the old picture back and takes the UV animation of index (-1 none);
  // a picture that cannot be loaded leaves the sprite unbound.
  void SetImageIndex(int32_t index);
  // Shows a texture made at run time in place of a picture (0 none); the
  // caller keeps the texture alive while it is shown.
  void SetTexture(uint32_t texture);

  UISprite sprite;
  uint32_t imageHandle = 0;
  int32_t imageIndex = -1;
};
