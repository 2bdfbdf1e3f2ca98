#pragma once
#include <cstdint>

// The byte stream cipher of the list master's answer: a 256-byte permutation
// and five state bytes, keyed with the 8 bytes derived from the client's and
// the server's challenges. Deciphering and enciphering keep the same state.
class ListCipher {
 public:
  // The two mask bytes that hide the lengths at the start of the answer
  // (shared by the client and the stand-in master).
  static constexpr uint8_t kSkipMask = 0xEC;
  static constexpr uint8_t kChallengeMask = 0xEA;

  // c[(i * s[i mod L]) mod 8] ^= c[i mod 8] ^ d[i] for each byte of the
  // server challenge d; false (nothing changed) for an empty secret key.
  static bool DeriveKey(uint8_t clientChallenge[8], const uint8_t* secretKey, uint32_t secretLength,
                        const uint8_t* serverChallenge, uint32_t serverLength);

  void Init(const uint8_t* key, uint32_t length);
  void Decipher(uint8_t* data, uint32_t length);
  void Encipher(uint8_t* data, uint32_t length);

 private:
  uint8_t Keystream();
  uint8_t KeyRand(uint32_t limit, const uint8_t* key, uint32_t length, uint8_t& rsum, uint32_t& keyPos);
  uint8_t p_[256] = {};
  uint8_t rotor_ = 0, ratchet_ = 0, avalanche_ = 0, lastPlain_ = 0, lastCipher_ = 0;
};
