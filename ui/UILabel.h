#pragma once
#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"
#include "ui/UIWidget.h"

// A background picture and a text, set directly or by an id of the owner
// screen's text table, laid out as one or several lines: on one line or
// wrapped to the width, optionally shrunk until it fits, aligned inside the
// box with margins and an offset. Buttons derive from it.
class UILabel : public UIWidget {
 public:
  UILabel();
  // The copy takes its own uses of the picture and the font.
  UILabel(const UILabel& other);
  UILabel& operator=(const UILabel& other);
  ~UILabel() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  // The base, then the text colours of the keyframes.
  void Animate(float timelinePosition) override;
  // Moves the lines without laying them out again.
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetLabel; }
  bool IsTabStop() const override { return false; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  void Disable() override;
  void SetGroupValue(float height) override;
  // Looks the text id up again; a table without it leaves the text.
  void ApplyTextTable(const Z_TextTable* table) override;

  // Breaks the text into lines (shrinking them when asked) and places them.
  virtual void LayoutText();
  // Puts each line at its aligned place and clips it to the margins.
  virtual void PlaceLines();

  // A new text forgets the text id.
  void SetText(const Z_String& s);
  void SetTextId(int32_t textId);
  void SetTextColor(const Z_Color& c);
  void SetDisabledTextColor(const Z_Color& c);
  void SetHAlign(int32_t align);
  void SetVAlign(int32_t align);
  void SetTextHeight(float h);
  void SetMarginX(float m);
  void SetMarginY(float m);
  void SetOffsetX(float o);
  void SetOffsetY(float o);
  void SetImageIndex(int32_t index);
  void SetFontIndex(int32_t index);
  void SetShrinkToFit(bool on);
  void SetWrap(bool on);
  void ClearText();
  // The height the lines take with their gaps; 0 without lines.
  float GetTextHeight() const;
  bool HasGroupValue() const { return groupValueArrived; }

  UISprite sprite;
  uint32_t imageHandle = 0;
  Z_Color textColor{0xFF000000u};
  Z_Color disabledTextColor{0xFF000000u};
  int32_t textId = -1;
  int32_t hAlign = -1;  // 0 centre, 1 left, 2 right
  int32_t vAlign = -1;  // 0 centre, 1 top, 2 bottom
  float textHeight = 0.0f;
  float marginX = 0.0f, marginY = 0.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  int32_t imageIndex = -1;
  int32_t fontIndex = -1;
  bool shrinkToFit = false;
  bool wrap = false;
  Z_ValueList<UIText> lines;
  Z_String text;
  uint32_t fontHandle = 0;
  bool groupValueArrived = false;

 private:
  void ReleaseFont();
  void ReleaseImage();
  void ColorLines(const Z_Color& c);
};
