#pragma once
// A vertex declaration built from the flexible vertex format codes of up to
// 16 streams, for drawing from several streams at once.
#include <cstdint>

class Z_VertexDeclaration {
 public:
  // codes: up to 16 stream format codes, ended by 0 (or by the 16th).
  bool Create(const uint32_t* codes);
  void Kill();

  uint32_t declaration = 0;  // the device declaration, 0 when killed
};
