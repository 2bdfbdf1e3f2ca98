#pragma once
#include <cstdint>
#include <vector>

// Little-endian fields of the transport's packets, written into and read from
// byte arrays whose size the caller has already checked.
inline void PutLe16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
inline void PutLe32(uint8_t* p, uint32_t v) {
  PutLe16(p, v);
  PutLe16(p + 2, v >> 16);
}
inline uint16_t GetLe16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
// Appends a little-endian 32-bit field to a message being built.
inline void AppendLe32(std::vector<uint8_t>& b, uint32_t v) {
  uint8_t w[4];
  PutLe32(w, v);
  b.insert(b.end(), w, w + 4);
}
