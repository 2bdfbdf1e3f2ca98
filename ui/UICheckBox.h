#pragma once
#include "ui/UISprite.h"
#include "ui/UIText.h"
#include "ui/UIWidget.h"

// A two-state box with a caption: the box picture, a check mark drawn over
// it while checked, and one line of text to the right or the left of the
// box. A left click on the box or the caption toggles it and reports on or
// off; gaining and losing the focus are reported too.
class UICheckBox : public UIWidget {
 public:
  UICheckBox();
  // The copy takes its own uses of both pictures and the font.
  UICheckBox(const UICheckBox& other);
  UICheckBox& operator=(const UICheckBox& other);
  ~UICheckBox() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  // The base, then the caption colours of the keyframes.
  void Animate(float timelinePosition) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetCheckBox; }
  bool Is3D() const override { return false; }
  bool IsTabStop() const override { return true; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  void ApplyTextTable(const Z_TextTable* table) override;
  // Only the box and the caption take the click; the rest of the widget does not.
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;

  void Toggle();
  void SetTextOnRight(bool on);
  void SetTextId(int32_t textId);
  void SetTextColor(const Z_Color& c);
  void SetDisabledTextColor(const Z_Color& c);
  void SetTextHeight(float h);
  void SetTextGap(float gap);
  void SetBoxWidth(float w);
  void SetBoxHeight(float h);
  void SetCheckWidth(float w);
  void SetCheckHeight(float h);
  void SetFitText(bool on);
  void SetBoxAnimation(int32_t index);
  void SetCheckAnimation(int32_t index);
  void SetFont(int32_t index);
  // Places the box, the mark and the caption in the widget's rectangle.
  void Layout();

  UISprite box;
  UISprite checkMark;
  uint32_t boxAnimationHandle = 0, checkAnimationHandle = 0;
  int32_t textId = -1;
  Z_Color textColor{0xFF000000u};
  Z_Color disabledTextColor{0xFF000000u};
  float textHeight = 0.0f;
  float textGap = 0.0f;
  float boxWidth = 0.0f, boxHeight = 0.0f;
  float checkWidth = 0.0f, checkHeight = 0.0f;
  int32_t boxAnimation = -1, checkAnimation = -1;
  int32_t fontIndex = -1;
  bool fitText = false;
  bool textOnRight = true;
  bool checked = false;
  UIText caption;
  uint32_t font = 0;
  // Left, top, right, bottom of the box at the last layout: its hit area.
  float boxRect[4] = {0.0f, 0.0f, 0.0f, 0.0f};

 private:
  void ReleaseFont();
  // The picture colour and the caption colour of the current state.
  void ApplyStateColors();
  static void SetPicture(int32_t index, int32_t& stored, uint32_t& handle, UISprite& picture);
  // Stores a changed value and lays out again.
  void Change(float& field, float value);
};
