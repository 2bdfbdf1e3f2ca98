#pragma once
#include <cstdint>

struct UITooltipWindowDescriptor;
class UIScreen;

// A window of text a screen shows next to a widget while the mouse rests on
// it. For now it takes its key from its descriptor and stays idle.
class UITooltipWindow {
 public:
  void ApplyDescriptor(const UITooltipWindowDescriptor* d);
  void ReleaseResources() {}
  // Lays the window out again after a change of render size.
  void Relayout() {}
  int32_t GetKey() const { return key; }

  UIScreen* owner = nullptr;
  const UITooltipWindowDescriptor* descriptor = nullptr;
  int32_t key = -1;
};
