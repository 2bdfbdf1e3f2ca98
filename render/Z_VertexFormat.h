#pragma once
// The layout of a flexible vertex format code: stride, the byte offset of each
// component and a list of one-component format codes in vertex order.
#include <cstdint>

class Z_VertexFormat {
 public:
  Z_VertexFormat() { Reset(); }
  explicit Z_VertexFormat(uint32_t code) { SetFormat(code); }

  void Reset();
  void SetFormat(uint32_t code);

  // 4, 8, 12 or 16 bytes for a set of 1 to 4 floats; 0 when absent.
  int32_t GetTexCoordSize(int set) const;
  // The one-set format code: 0x30100 (1 float), 0x100 (2), 0x10100 (3), 0x20100 (4); 0 when absent.
  uint32_t GetTexCoordFormat(int set) const;
  bool HasTexCoordSet(int set) const;

  uint32_t format;
  uint32_t stride;
  // Element numbers, -1 when absent.
  int32_t positionElement;
  int32_t weightElement[5];
  int32_t blendIndexElement;
  int32_t normalElement;
  int32_t pointSizeElement;
  int32_t diffuseElement;
  int32_t specularElement;
  int32_t texCoordElement[8];
  uint32_t elementCount;
  // Byte offsets (0 when absent).
  int32_t weightOffset[5];
  int32_t blendIndexOffset;
  int32_t normalOffset[3];
  int32_t pointSizeOffset;
  int32_t diffuseOffset;
  int32_t specularOffset;
  int32_t texCoordOffset[8];
  int32_t texCoordFloats[8];  // 1..4, 0 when absent
  uint32_t elements[16];
};
