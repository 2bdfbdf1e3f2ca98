#pragma once
#include <cstdint>

#include "foundation/Z_String.h"
#include "foundation/Z_ValueList.h"

struct UITooltipWindowDescriptor;
class UIScreen;
class UIWidget;

// A window of text a screen shows next to a widget while the mouse rests on
// it. For now it keeps its owner widget, its lines and the mouse position and
// goes from shown (state 1) to idle (0) when it is closed; it draws nothing.
class UITooltipWindow {
 public:
  UITooltipWindow() { lines.Init(4, 4); }
  UITooltipWindow(const UITooltipWindow& other) : UITooltipWindow() { *this = other; }
  UITooltipWindow& operator=(const UITooltipWindow& other);

  void ApplyDescriptor(const UITooltipWindowDescriptor* d);
  void ReleaseResources() {}
  // Lays the window out again after a change of render size.
  void Relayout() {}
  int32_t GetKey() const { return key; }

  // Idle, without an owner widget or lines.
  void Reset();
  void SetOwnerWidget(UIWidget* widget, const Z_ValueList<Z_String>& text);
  void Start() { startTime = 0, state = 1; }
  void Update(uint32_t now) { lastUpdate = now; }
  void Draw() {}
  void Close() { state = 0; }
  void MouseMove(float x, float y) { mouseX = x, mouseY = y; }
  int32_t GetState() const { return state; }

  UIScreen* owner = nullptr;
  const UITooltipWindowDescriptor* descriptor = nullptr;
  int32_t key = -1;
  UIWidget* ownerWidget = nullptr;
  Z_ValueList<Z_String> lines;
  uint32_t startTime = 0;
  uint32_t lastUpdate = 0;
  int32_t state = 0;
  float mouseX = 0.0f, mouseY = 0.0f;
};
