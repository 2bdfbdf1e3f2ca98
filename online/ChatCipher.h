#pragma once
#include <cstddef>
#include <cstdint>

// The chat connection's stream cipher: a byte permutation walked like RC4,
// except that the table starts in descending order. One state per direction;
// Apply enciphers and deciphers alike.
class ChatCipher {
 public:
  // Keys the state; false (state untouched) for an empty key.
  bool Init(const uint8_t* key, size_t length);
  void Apply(uint8_t* data, size_t length);

 private:
  uint8_t s_[256] = {};
  uint8_t x_ = 0;
  uint8_t y_ = 0;
};
