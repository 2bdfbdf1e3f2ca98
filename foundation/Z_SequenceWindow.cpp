/*
 * Tracks a sliding range of sequence numbers by its two ends, which move together.
 */
#include "foundation/Z_SequenceWindow.h"

void Z_SequenceWindow::SetFirst(uint16_t number) {
  first_ = number;
  last_ = static_cast<uint16_t>(number + size_ - 1);
}

void Z_SequenceWindow::Advance() {
  first_ = static_cast<uint16_t>(first_ + 1);
  last_ = static_cast<uint16_t>(last_ + 1);
}

bool Z_SequenceWindow::Contains(uint16_t number) const {
  if (size_ == 0) return false;
  // Compares distances from first, so wrapping needs no special case: with first 65534 and last 1,
  // number 0 is at distance 2 of 3.
  return static_cast<uint16_t>(number - first_) <= static_cast<uint16_t>(last_ - first_);
}
