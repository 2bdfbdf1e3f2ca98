#pragma once
#include <cstdint>

#include "foundation/Z_Rect.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"
#include "ui/UITextList.h"

// A closed box showing the chosen item beside a drop button; a click opens
// the text list it derives from under the box (or above it), the pointer
// highlights lines as it moves, and releasing or clicking on a line chooses
// it and closes the list. The open list is drawn in the widget's own turn
// and takes the pointer through the widened hit test, so the screen's layer
// order decides what it covers. The list's selection is the highlight;
// every close commits it. Events: 28 opened, 29 closed, 30 choice changed,
// 31 and 32 focus gained and lost (and the list's 17 and 18 as the
// highlight moves).
class UIDropDownList : public UITextList {
 public:
  enum Part : uint32_t { kBox = 0, kButton, kButtonPressed, kPartCount };

  UIDropDownList();
  UIDropDownList(const UIDropDownList& other);
  UIDropDownList& operator=(const UIDropDownList& other);
  ~UIDropDownList() override;

  void ApplyDescriptor() override;
  void ReleaseResources() override;
  void Update(uint32_t now) override;
  void Animate(float timelinePosition) override;
  void SetPosition(float x, float y) override;
  void SetSize(float w, float h) override;
  void SetColor(const Z_Color& c) override;
  void SetDisabledColor(const Z_Color& c) override;
  int32_t GetType() const override { return kWidgetDropDownList; }
  void Draw() override;
  void OnScreenResize() override;
  void Enable() override;
  // Also closes an open list, committing its highlight.
  void Disable() override;
  void FocusGained() override;
  void FocusLost() override;
  // The box, and the list area while open.
  bool HitTest(float x, float y) const override;
  bool IntersectsRect(float left, float top, float right, float bottom) const override;
  void ApplyTextTable(const Z_TextTable* table) override;
  void OnLButtonDown(float x, float y, uint32_t modifiers) override;
  void OnLButtonUp(float x, float y, uint32_t modifiers) override;
  void OnMouseMove(float x, float y, uint32_t modifiers) override;
  void OnMouseWheel(int32_t delta) override;
  void OnKeyEnter(uint32_t modifiers) override;
  void OnKeyLeft(uint32_t modifiers) override;
  void OnKeyRight(uint32_t modifiers) override;
  void OnKeyUp(uint32_t modifiers) override;
  void OnKeyDown(uint32_t modifiers) override;
  // Highlights the item; on a closed list (and for an index other than -1)
  // also commits it to the box, with 30 when it differs from the highlight
  // before the call.
  void SetSelection(int32_t index) override;

  // Opening sends 28; closing commits the highlight and sends 29.
  void SetOpen(bool on);
  bool IsOpen() const { return open; }
  void SetBoxText(const Z_String& text);
  void SetBoxTextColor(const Z_Color& c);
  void SetBoxDisabledTextColor(const Z_Color& c);
  void SetOpensUpward(bool on);
  void SetButtonOnLeft(bool on);
  void SetPushEffect(bool on);
  void SetBoxTextHeight(float h);
  void SetListHeight(float h);
  void SetTextMargin(float m);
  void SetVerticalInset(float m);
  void SetButtonWidth(float w);
  void SetButtonHeight(float h);
  void SetBoxFontIndex(int32_t index);
  void SetPartAnimation(uint32_t part, int32_t index);

  UISprite parts[kPartCount];
  uint32_t partHandles[kPartCount] = {};
  bool opensUpward = false;
  bool buttonOnLeft = false;
  bool pushEffect = false;
  Z_Color boxTextColor{0xFF000000u}, boxDisabledTextColor{0xFF000000u};
  float boxTextHeight = 0.0f;
  float listHeight = 0.0f;
  float textMargin = 0.0f;
  float verticalInset = 0.0f;
  float buttonWidth = 0.0f, buttonHeight = 0.0f;
  int32_t partAnimationIndexes[kPartCount] = {-1, -1, -1};
  int32_t boxFontIndex = -1;
  UIText boxText;
  uint32_t boxFont = 0;
  int32_t committedSelection = -1;
  bool open = false;
  bool buttonHeld = false;
  bool justOpened = false;
  Z_Rect buttonRect;
  int32_t lastRequested = -1;

 private:
  void CopyBoxFrom(const UIDropDownList& o);
  void LayoutBox();
  // The list area under the box, or above it with its bottom on the box's top.
  void PlaceList();
  bool InBox(float x, float y) const;
  void ColorParts(const Z_Color& c);
  void ReleaseBoxFont();
};
