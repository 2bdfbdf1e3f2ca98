#pragma once
// A vertex declaration with the vertex buffers of its streams, stream 0
// first; the first null handle ends the set.
#include <cstdint>

using HZVERTEXBUFFER = uint32_t;
using HZVERTEXDECLARATION = uint32_t;

struct Z_StreamSet {
  HZVERTEXDECLARATION declaration = 0;
  HZVERTEXBUFFER streams[16] = {};

  void Clear() { *this = Z_StreamSet{}; }
};
