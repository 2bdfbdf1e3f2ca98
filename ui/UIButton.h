#pragma once
#include "ui/UILabel.h"
#include "ui/UISprite.h"

// A label with four faces: the label's picture shows it at rest, three more
// show it pressed, hovered, and pressed while hovered. A push button reports
// a click when the left button comes up over it; a toggle button stays
// pressed after one click and comes up on the next. While pressed it can
// draw its faces and text shrunk and shifted to look pushed in.
class UIButton : public UILabel {
 public:
  UIButton() = default;
  // The copy takes its own uses of the three face pictures.
  UIButton(const UIButton& other);
  UIButton& operator=(const UIButton& other);
  ~UIButton() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetButton; }
  bool IsTabStop() const override { return true; }
  void Draw() override;
  void OnScreenResize() override;
  // Disabling lets a held push button up without a click; a toggle keeps its state.
  void Enable() override;
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  void MouseEnter() override;
  void MouseLeave() override;
  // A pressed toggle that looks pushed in is hit only inside its shrunken rectangle.
  bool HitTest(float x, float y) const override;
  bool IntersectsRect(float left, float top, float right, float bottom) const override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void LayoutText() override;
  void PlaceLines() override;

  // Nothing when already pressed; reports pressed with the modifiers.
  void Press(uint32_t modifiers);
  // Nothing when not pressed; reports released, then clicked when asked.
  void Release(bool clicked, uint32_t modifiers);
  // Toggle buttons only: on presses, off lets it up without a click.
  void SetToggleState(bool on);
  bool IsToggledOn() const { return toggle && pressed; }
  void SetHoverEnabled(bool on);
  void SetHoverColor(const Z_Color& c);
  void SetPressedImage(int32_t index);
  void SetHoverImage(int32_t index);
  void SetPressedHoverImage(int32_t index);
  // The rectangle the faces take while pressed with the press transform.
  void PressedRect(float& left, float& top, float& w, float& h) const;

  UISprite pressedFace;
  UISprite hoverFace;
  UISprite pressedHoverFace;
  uint32_t pressedHandle = 0, hoverHandle = 0, pressedHoverHandle = 0;
  bool hoverEnabled = false;
  bool pressTransform = false;
  bool toggle = false;
  bool keepFaceUnderHover = false;
  float pressOffsetX = 0.0f, pressOffsetY = 0.0f;
  float pressScaleX = 0.0f, pressScaleY = 0.0f;
  Z_Color hoverColor{0u};
  int32_t pressedImage = -1, hoverImage = -1, pressedHoverImage = -1;
  bool pressed = false;
  bool hovered = false;

 private:
  bool Transformed() const { return pressed && pressTransform; }
  // Every face at the pressed rectangle or the widget's, as the state asks.
  void PlaceFaces();
  void ReleaseFaces();
  // Gives the held use back and takes one of the new index (none for -1).
  static void SetFaceImage(int32_t index, int32_t& stored, uint32_t& handle, UISprite& face);
};
