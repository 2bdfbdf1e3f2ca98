#pragma once
#include <cstdint>

// A window of consecutive 16-bit sequence numbers that slides forward one
// number at a time. All arithmetic wraps modulo 65536.
class Z_SequenceWindow {
 public:
  // Stores the size only; last keeps its value until the next SetFirst.
  void SetSize(uint16_t size) { size_ = size; }
  // first = number, last = number + size - 1.
  void SetFirst(uint16_t number);
  void Advance();
  // True for first..last, wrapping past 65535. A window of size 1 holds only
  // first and one of size 0 holds nothing.
  bool Contains(uint16_t number) const;

  uint16_t First() const { return first_; }
  uint16_t Last() const { return last_; }
  uint16_t Size() const { return size_; }

 private:
  uint16_t size_ = 0;
  uint16_t first_ = 0;
  uint16_t last_ = 0;
};
