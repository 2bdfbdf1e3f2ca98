#pragma once
#include <cstdint>

#include "ui/UIScreen.h"

// A window of the battle's statistics: the main window (definition 19) or one
// of its pages (20-23, 79). For now the screen its definition builds, with
// the base behaviour.
class StatisticsWindow : public UIScreen {
 public:
  static constexpr int32_t kMainDefinition = 19;
  explicit StatisticsWindow(int32_t definition) : definition_(definition) {}
  int32_t Definition() const { return definition_; }

 private:
  int32_t definition_;
};
