#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"
#include "ui/UISprite.h"
#include "ui/UIText.h"

struct UITooltipWindowDescriptor;
class UIScreen;
class UIWidget;

// A small panel of wrapped text on a background picture that a screen shows
// next to the widget under the mouse after a delay, fading in and out. The
// screen gives it its owner widget and lines, updates and draws it while it
// is the screen's active window, and closes it when the mouse leaves. It
// keeps its owner widget only while shown.
class UITooltipWindow {
 public:
  enum State : int32_t { kHidden = 0, kWaiting = 1, kFadingIn = 2, kFadingOut = 3, kShown = 4 };

  UITooltipWindow();
  // The copy takes its own uses of the background picture and the font.
  UITooltipWindow(const UITooltipWindow& other);
  UITooltipWindow& operator=(const UITooltipWindow& other);
  ~UITooltipWindow();

  // Applies every value of the descriptor through its setter.
  void ApplyDescriptor(const UITooltipWindowDescriptor* d);
  // Gives the picture and the font back (once, however often it is called).
  void ReleaseResources();
  int32_t GetKey() const { return key; }

  void SetPlacement(int32_t p);
  void SetPosition(float x, float y);
  void SetX(float v);
  void SetY(float v);
  void SetOffset(float x, float y);
  void SetOffsetX(float v);
  void SetOffsetY(float v);
  // Only 0 (fixed size) and 1 (fitted to the text) exist; any other value is 0.
  void SetSizing(int32_t s);
  void SetSize(float w, float h);
  void SetWidth(float w);
  void SetHeight(float h);
  void SetMaxWidth(float w);
  void SetHAlign(int32_t a);
  void SetVAlign(int32_t a);
  void SetPadding(float x, float y);
  void SetPaddingX(float v);
  void SetPaddingY(float v);
  void SetBackgroundColor(const Z_Color& c);
  void SetBackgroundAnimation(int32_t index);
  void SetFont(int32_t index);
  void SetText(const Z_String& s) { text = s; }
  // The screen passes every mouse move while the window is active.
  void SetMousePoint(float x, float y);

  // Showing: the screen clears the texts, gives the owner and its lines, then starts the delay.
  void ClearTexts();
  void SetOwnerWidget(UIWidget* widget) { ownerWidget = widget; }
  void SetTexts(const Z_ValueList<Z_String>& texts);
  void Start();
  // Hidden at once, without an owner.
  void Hide();
  void Update(uint32_t now);
  void Close();
  bool IsVisible() const { return state == kFadingIn || state == kFadingOut || state == kShown; }
  int32_t GetState() const { return state; }
  void Draw();
  // Hides the window and lays its lines out again for the new render size.
  void OnScreenResize();
  float GetAlpha() const { return alpha_; }

  // Wraps the source lines into the panel, sizes it when fitted, then places it.
  void Layout();
  // Puts the panel at its reference point and keeps it on the screen.
  void Place();
  void SetAlpha(float a);

  const UITooltipWindowDescriptor* descriptor = nullptr;
  UISprite background;
  uint32_t backgroundAnimationHandle = 0;
  Z_ValueList<UIText> sourceLines;
  Z_ValueList<UIText> lines;
  UIScreen* ownerScreen = nullptr;
  UIWidget* ownerWidget = nullptr;
  Z_String text;
  int32_t key = -1;
  int32_t placement = 0;
  float x = 0.0f, y = 0.0f;
  float offsetX = 0.0f, offsetY = 0.0f;
  int32_t sizing = 0;
  float width = 0.0f, height = 0.0f;
  float maxWidth = 0.0f;
  int32_t hAlign = 0;
  int32_t vAlign = 0;
  float paddingX = 0.0f, paddingY = 0.0f;
  uint32_t fadeInMs = 0, fadeOutMs = 0, delayMs = 0;
  Z_Color backgroundColor{0xFFFFFFFFu};
  int32_t backgroundAnimation = -1;
  Z_Color textColor{0xFF000000u};
  int32_t fontIndex = -1;
  float textHeight = 0.0f;
  uint32_t font = 0;
  uint32_t fadeStart = 0, delayStart = 0;
  uint32_t now = 0;
  int32_t state = kHidden;
  float pointX = 0.0f, pointY = 0.0f;

 private:
  void ReleaseFont();
  // Each laid-out line's anchor relative to the panel's top-left corner.
  std::vector<float> anchors_;
  // The alpha last applied.
  float alpha_ = 1.0f;
};
