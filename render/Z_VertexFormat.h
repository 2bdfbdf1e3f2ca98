#pragma once
// The layout of a flexible vertex format code: stride, the byte offset of each
// component and a list of one-component format codes in vertex order.
#include <cstdint>

struct Z_Vector;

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

  // Writers of one value of one vertex into a locked vertex buffer laid out
  // in this format: at vertex x stride + the component's offset. A component
  // the format lacks (or a coordinate beyond its set's size) is not written,
  // so a writer never lands on another component's bytes.
  void SetPosition(void* buffer, uint32_t vertex, const Z_Vector& p) const;
  void SetPositionX(void* buffer, uint32_t vertex, float v) const;
  void SetPositionY(void* buffer, uint32_t vertex, float v) const;
  void SetPositionZ(void* buffer, uint32_t vertex, float v) const;
  void SetNormal(void* buffer, uint32_t vertex, const Z_Vector& n) const;
  void SetNormalX(void* buffer, uint32_t vertex, float v) const;
  void SetNormalY(void* buffer, uint32_t vertex, float v) const;
  void SetNormalZ(void* buffer, uint32_t vertex, float v) const;
  void SetDiffuse(void* buffer, uint32_t vertex, uint32_t colour) const;
  void SetSpecular(void* buffer, uint32_t vertex, uint32_t colour) const;
  // The set's floats (as many as it holds) from values.
  void SetTexCoord(void* buffer, uint32_t vertex, int set, const float* values) const;
  void SetTexCoordU(void* buffer, uint32_t vertex, int set, float v) const;
  void SetTexCoordV(void* buffer, uint32_t vertex, int set, float v) const;
  void SetTexCoordW(void* buffer, uint32_t vertex, int set, float v) const;
  void SetTexCoordQ(void* buffer, uint32_t vertex, int set, float v) const;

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

 private:
  void WriteFloat(void* buffer, uint32_t vertex, int32_t offset, float v) const;
  void WriteWord(void* buffer, uint32_t vertex, int32_t offset, uint32_t v) const;
  void WriteTexCoord(void* buffer, uint32_t vertex, int set, int component, float v) const;
};
