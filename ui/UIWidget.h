#pragma once
#include <cstdint>

#include "foundation/Z_Color.h"
#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"
#include "foundation/Z_Vector.h"

class UIScreen;
class UIScrollBar;
class UIWidgetDescriptor;
class Z_TextTable;

// The widget types GetType answers.
enum UIWidgetType : int32_t {
  kWidgetBase = -1,
  kWidgetImage = 0,
  kWidgetButton = 1,
  kWidgetLabel = 2,
  kWidgetEditBox = 3,
  kWidgetTextList = 4,
  kWidgetListBox = 5,
  kWidgetDropDownList = 6,
  kWidgetScrollBar = 7,
  kWidgetCheckBox = 8,
  kWidgetSlider = 9,
  kWidgetChoiceList = 10,
  kWidgetProgressBar = 11,
  kWidgetModelView = 12,
  kWidgetEffect = 13,
};

// The events widgets raise through Notify; screen definitions hook actions to
// them by number. The argument is 0 except for the button's three mouse
// events, which carry the modifier flags.
enum UIEventKind : int32_t {
  kEventButtonClicked = 0,  // released while the mouse is over it
  kEventButtonPressed = 1,
  kEventButtonReleased = 2,  // always before the click
  kEventButtonMouseEnter = 3,
  kEventButtonMouseLeave = 4,
  kEventButtonFocusGained = 5,
  kEventButtonFocusLost = 6,
  kEventCheckBoxOn = 7,
  kEventCheckBoxOff = 8,
  kEventCheckBoxFocusGained = 9,
  kEventCheckBoxFocusLost = 10,
  kEventChoiceListChanged = 11,
  kEventChoiceListFocusGained = 12,
  kEventChoiceListFocusLost = 13,
  kEventEditBoxChanged = 14,
  kEventEditBoxFocusGained = 15,
  kEventEditBoxFocusLost = 16,
  kEventTextListSelectionCleared = 17,
  kEventTextListSelectionChanged = 18,
  kEventTextListActivated = 19,
  kEventTextListFocusGained = 20,
  kEventTextListFocusLost = 21,
  kEventListBoxRowPicked = 22,
  kEventListBoxActivated = 23,
  kEventListBoxColumnEdgeEnter = 24,
  kEventListBoxColumnEdgeLeave = 25,
  kEventListBoxFocusGained = 26,
  kEventListBoxFocusLost = 27,
  kEventDropDownOpened = 28,
  kEventDropDownClosed = 29,
  kEventDropDownCommitted = 30,
  kEventDropDownFocusGained = 31,
  kEventDropDownFocusLost = 32,
  kEventSliderChanged = 33,
  kEventSliderFocusGained = 34,
  kEventSliderFocusLost = 35,
};

// The base of every control a screen definition places on a screen: the
// descriptor it was built from, its owner screen, its rectangle in fractions
// of the render size, two colours, the hidden, disabled, focused and child
// flags and its tooltip. Screens hold widgets by value, so every class copies
// its whole state and takes its own uses of shared resources.
class UIWidget {
 public:
  UIWidget();
  // Copies owner, tooltip lines, key, id, layer, input transparency, the
  // rectangle and both colours; the descriptor, tooltip key, flags and the
  // last update time keep their defaults.
  UIWidget(const UIWidget& other);
  UIWidget& operator=(const UIWidget& other);
  virtual ~UIWidget();

  // Stores the descriptor and takes its key and id; null is refused.
  virtual bool Attach(const UIWidgetDescriptor* d);
  // Key, id, layer, input transparency and tooltip key from the descriptor,
  // then the tooltip lines from the owner's text table.
  virtual void ApplyDescriptor();
  // Gives back every picture, font and texture use (nothing in the base).
  virtual void ReleaseResources();
  virtual void Update(uint32_t now);
  // The descriptor's keyframes at a timeline position: position, size, colours.
  virtual void Animate(float timelinePosition);
  virtual const UIWidgetDescriptor* GetDescriptor() const;
  virtual void SetOwner(UIScreen* screen);
  virtual void SetPositionVector(const Z_Vector& v);
  virtual void SetPosition(float x, float y);
  virtual void SetSize(float w, float h);
  virtual void SetColor(const Z_Color& c);
  virtual void SetDisabledColor(const Z_Color& c);
  virtual int32_t GetType() const;
  // Scene widgets (model view, effect) draw in the screen's 3D pass.
  virtual bool Is3D() const;
  virtual bool IsTabStop() const;
  virtual void Draw();
  virtual void Prepare(int32_t value);
  virtual void OnScreenResize();
  virtual void Show();
  virtual void Hide();
  virtual void Enable();
  virtual void Disable();
  virtual void FocusGained();
  virtual void FocusLost();
  // Both edges of both axes inclusive.
  virtual bool HitTest(float x, float y) const;
  // Touching edges intersect.
  virtual bool IntersectsRect(float left, float top, float right, float bottom) const;
  virtual void SetGroupValue(float height);
  virtual void ApplyTextTable(const Z_TextTable* table);
  virtual void MouseEnter();
  virtual void MouseLeave();
  // Action 0 steps the bar back, 1 forward, 2 sets value; clamped to 0..1.
  virtual void OnScrollBarAction(UIScrollBar* bar, int32_t action, float value);
  virtual void OnLButtonDown(float x, float y, uint32_t modifiers);
  virtual void OnLButtonUp(float x, float y, uint32_t modifiers);
  virtual void OnLDoubleClick(float x, float y, uint32_t modifiers);
  virtual void OnRButtonDown(float x, float y, uint32_t modifiers);
  virtual void OnRButtonUp(float x, float y, uint32_t modifiers);
  virtual void OnRDoubleClick(float x, float y, uint32_t modifiers);
  virtual void OnMButtonDown(float x, float y, uint32_t modifiers);
  virtual void OnMButtonUp(float x, float y, uint32_t modifiers);
  virtual void OnMDoubleClick(float x, float y, uint32_t modifiers);
  virtual void OnMouseMove(float x, float y, uint32_t modifiers);
  virtual void OnMouseWheel(int32_t delta);
  virtual void OnChar(uint32_t character);
  virtual void OnKeyBackspace(uint32_t modifiers);
  virtual void OnKeyDelete(uint32_t modifiers);
  virtual void OnKeyHome(uint32_t modifiers);
  virtual void OnKeyEnd(uint32_t modifiers);
  virtual void OnKeyInsert(uint32_t modifiers);
  virtual void OnKeyEnter(uint32_t modifiers);
  virtual void OnKeyEnterUp();
  virtual void OnKeyEscape(uint32_t modifiers);
  virtual void OnKeyLeft(uint32_t modifiers);
  virtual void OnKeyRight(uint32_t modifiers);
  virtual void OnKeyUp(uint32_t modifiers);
  virtual void OnKeyDown(uint32_t modifiers);
  virtual void OnCut();
  virtual void OnCopy();
  virtual void OnPaste();
  virtual void OnSelectAll();

  // The one way a widget reports an event: the descriptor's hooks for the
  // kind run their actions on the owner, then the owner's OnControlEvent
  // hears it while the owner's input is enabled.
  void Notify(int32_t kind, int32_t arg);
  void CaptureMouse();
  void ReleaseMouse();
  // The owner's text table id; 0 without an owner or a table.
  uint32_t GetTextTableId() const;

  const UIWidgetDescriptor* descriptor = nullptr;
  Z_ValueList<Z_String> tooltipLines;
  UIScreen* owner = nullptr;
  int32_t key = -1;
  int32_t id = -1;
  uint32_t layer = 0;
  int32_t tooltipKey = -1;
  Z_Vector position{0.0f, 0.0f, 0.0001f, 1.0f};
  bool inputTransparent = false;
  float width = 0.0f, height = 0.0f;
  Z_Color color{0xFF000000u};
  Z_Color disabledColor{0xFF000000u};
  bool hidden = false;
  bool disabled = false;
  bool focused = false;
  bool isChild = false;
  uint32_t lastUpdateTime = 0;
};
