/*
 * Mixes two challenges into a key, shuffles a byte table with it and draws a keystream from that
 * table. Init must come before the first byte. Each byte's plain and cipher value feed the next
 * step, so a stream may be split over several calls but not reordered.
 */
#include "online/ListCipher.h"

bool ListCipher::DeriveKey(uint8_t c[8], const uint8_t* s, uint32_t length, const uint8_t* d, uint32_t count) {
  if (!s || length == 0) return false;
  // Works in place, so later steps read bytes changed earlier. With i = 3 and a key byte of 5, 15
  // % 8 = 7, so c[7] takes in c[3] ^ d[3].
  for (uint32_t i = 0; i < count; ++i) c[(i * s[i % length]) % 8] ^= uint8_t(c[i % 8] ^ d[i]);
  return true;
}

uint8_t ListCipher::KeyRand(uint32_t limit, const uint8_t* key, uint32_t length, uint8_t& rsum, uint32_t& keyPos) {
  if (limit == 0) return 0;
  uint32_t mask = 1;
  while (mask < limit) mask = (mask << 1) + 1;
  uint32_t tries = 0, u;
  do {
    rsum = uint8_t(p_[rsum] + key[keyPos]);
    if (++keyPos >= length) {
      keyPos = 0;
      rsum = uint8_t(rsum + length);
    }
    u = rsum & mask;
    // From the twelfth try on the remainder is below limit, which ends the loop.
    if (++tries > 11) u %= limit;
  } while (u > limit);
  return uint8_t(u);
}

void ListCipher::Init(const uint8_t* key, uint32_t length) {
  for (uint32_t i = 0; i < 256; ++i) p_[i] = uint8_t(i);
  uint8_t rsum = 0;
  uint32_t keyPos = 0;
  if (key && length) {
    // A swap from the top down keeps the table a permutation; rsum and keyPos carry over from draw
    // to draw.
    for (int32_t i = 255; i >= 0; --i) {
      const uint8_t j = KeyRand(uint32_t(i), key, length, rsum, keyPos);
      const uint8_t t = p_[i];
      p_[i] = p_[j];
      p_[j] = t;
    }
  }
  rotor_ = p_[1];
  ratchet_ = p_[3];
  avalanche_ = p_[5];
  lastPlain_ = p_[7];
  lastCipher_ = p_[rsum];
}

// One step of the state; the answer is the byte XORed with the data.
uint8_t ListCipher::Keystream() {
  ratchet_ = uint8_t(ratchet_ + p_[rotor_]);
  rotor_ = uint8_t(rotor_ + 1);
  const uint8_t t = p_[lastCipher_];
  p_[lastCipher_] = p_[ratchet_];
  p_[ratchet_] = p_[lastPlain_];
  p_[lastPlain_] = p_[rotor_];
  p_[rotor_] = t;
  avalanche_ = uint8_t(avalanche_ + p_[t]);
  return uint8_t(p_[p_[uint8_t(p_[ratchet_] + p_[lastPlain_] + p_[lastCipher_])]] ^ p_[uint8_t(p_[avalanche_] + t)]);
}

void ListCipher::Decipher(uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    // Kept because the data is overwritten in place and the cipher byte is still needed as
    // feedback.
    const uint8_t b = data[i];
    data[i] = uint8_t(Keystream() ^ b);
    lastPlain_ = data[i];
    lastCipher_ = b;
  }
}

void ListCipher::Encipher(uint8_t* data, uint32_t length) {
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t plain = data[i];
    data[i] = uint8_t(Keystream() ^ plain);
    lastPlain_ = plain;
    lastCipher_ = data[i];
  }
}
