/*
 * Keys a 256-byte permutation and XORs the stream drawn from it over data in place.
 */
#include "online/ChatCipher.h"

bool ChatCipher::Init(const uint8_t* key, size_t length) {
  if (!key || length == 0) return false;
  for (int k = 0; k < 256; ++k) s_[k] = uint8_t(255 - k);
  x_ = 0;
  y_ = 0;
  uint8_t j = 0;
  size_t n = 0;
  for (int i = 0; i < 256; ++i) {
    j = uint8_t(s_[i] + key[n] + j);
    const uint8_t t = s_[i];
    s_[i] = s_[j];
    s_[j] = t;
    if (++n == length) n = 0;
  }
  return true;
}

void ChatCipher::Apply(uint8_t* data, size_t length) {
  uint8_t x = x_, y = y_;
  for (size_t i = 0; i < length; ++i) {
    x = uint8_t(x + 1);
    y = uint8_t(y + s_[x]);
    const uint8_t t = s_[x];
    s_[x] = s_[y];
    s_[y] = t;
    data[i] ^= s_[uint8_t(s_[x] + s_[y])];
  }
  // Keeping both positions between calls makes 10 bytes and then 5 come out the same as 15 at
  // once.
  x_ = x;
  y_ = y;
}
