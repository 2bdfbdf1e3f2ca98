#include "foundation/Z_SequenceWindow.h"

void Z_SequenceWindow::SetFirst(uint16_t number) {
  first_ = number;
  last_ = static_cast<uint16_t>(number + size_ - 1);
}

void Z_SequenceWindow::Advance() {
  first_ = static_cast<uint16_t>(first_ + 1);
  last_ = static_cast<uint16_t>(last_ + 1);
}
