/*
 * Works out where each component of a vertex lies from a format code, then writes single values at
 * those places. SetFormat fills the element numbers, byte offsets and stride, and the setters only
 * read them, so it has to run before any write. The buffer must be laid out with the same code.
 * Its size is not known here, so the caller keeps the vertex number in range.
 */
#include "render/Z_VertexFormat.h"

#include <cstring>

#include "foundation/Z_Vector.h"

namespace {
constexpr uint32_t kPositionMask = 0x400E;
constexpr uint32_t kLastBetaUByte4 = 0x1000;
constexpr uint32_t kNormal = 0x10, kPointSize = 0x20, kDiffuse = 0x40, kSpecular = 0x80;
}  // namespace

void Z_VertexFormat::Reset() {
  format = stride = elementCount = 0;
  // Absence is -1 because 0 is a valid element number; an offset of 0 does not tell the two apart.
  positionElement = blendIndexElement = normalElement = pointSizeElement = diffuseElement = specularElement = -1;
  for (int i = 0; i < 5; ++i) {
    weightElement[i] = -1;
    weightOffset[i] = 0;
  }
  for (int i = 0; i < 8; ++i) {
    texCoordElement[i] = -1;
    texCoordOffset[i] = texCoordFloats[i] = 0;
  }
  blendIndexOffset = pointSizeOffset = diffuseOffset = specularOffset = 0;
  normalOffset[0] = normalOffset[1] = normalOffset[2] = 0;
  for (uint32_t& e : elements) e = 0;
}

// Starts from Reset, so an object can be reused for another code. Code 0x152 puts the position at
// 0, the normal at 12, the diffuse colour at 24 and a two-float set at 28, for a stride of 36.
void Z_VertexFormat::SetFormat(uint32_t code) {
  Reset();
  format = code;
  uint32_t kind = code & kPositionMask;
  int32_t offset = 0;
  int weights = 0;
  switch (kind) {
    case 0x2: offset = 12; break;
    case 0x4: offset = 16; break;
    case 0x6: case 0x8: case 0xA: case 0xC: case 0xE:
      // Kind 0x6 has one weight and ends at byte 16; kind 0xE has five and ends at byte 32.
      weights = int(kind - 0x4) / 2;
      offset = 12 + 4 * weights;
      break;
    default: break;
  }
  if (offset) {
    positionElement = 0;
    uint32_t entry = kind;
    // Weights share element 0 with the position, since one list entry describes them together.
    for (int w = 0; w < weights; ++w) {
      weightElement[w] = 0;
      weightOffset[w] = 12 + 4 * w;
    }
    // Kind 0x6 ignores the flag. Code 0x1008 has slots at 12 and 16: the first stays a weight, the
    // second becomes the indexes. Both uses take four bytes, so the offset remains 20.
    if (kind >= 0x8 && (code & kLastBetaUByte4)) {
      // The last weight slot holds four byte indexes instead.
      int last = weights - 1;
      blendIndexElement = 0;
      blendIndexOffset = weightOffset[last];
      weightElement[last] = -1;
      weightOffset[last] = 0;
      entry |= kLastBetaUByte4;
    }
    elements[elementCount++] = entry;
  }
  // Moves the offset only for a component that is present, so the order of the calls below is the
  // order in the vertex and must not change.
  auto add = [&](uint32_t bit, int32_t size, int32_t& element, int32_t& at) {
    if (!(code & bit)) return;
    element = int32_t(elementCount);
    at = offset;
    offset += size;
    elements[elementCount++] = bit;
  };
  // Written out because the normal keeps three offsets, while add records just one.
  if (code & kNormal) {
    normalElement = int32_t(elementCount);
    normalOffset[0] = offset;
    normalOffset[1] = offset + 4;
    normalOffset[2] = offset + 8;
    offset += 12;
    elements[elementCount++] = kNormal;
  }
  add(kPointSize, 4, pointSizeElement, pointSizeOffset);
  add(kDiffuse, 4, diffuseElement, diffuseOffset);
  add(kSpecular, 4, specularElement, specularOffset);
  uint32_t sets = (code >> 8) & 0xF;
  // A count of 9 to 15 is treated as 8, the size of the arrays.
  for (uint32_t n = 0; n < 8 && n < sets; ++n) {
    // With code 0x40200 set 0 reads 0 and has two floats, and set 1 reads 1 and has three, so set
    // 1 starts at byte 8 and the stride is 20.
    uint32_t sizeBits = (code >> (16 + 2 * n)) & 3;
    static const int32_t kFloats[4] = {2, 3, 4, 1};
    static const uint32_t kEntry[4] = {0x0, 0x10000, 0x20000, 0x30000};
    texCoordElement[n] = int32_t(elementCount);
    texCoordOffset[n] = offset;
    texCoordFloats[n] = kFloats[sizeBits];
    offset += 4 * kFloats[sizeBits];
    // The entry describes a lone set, whatever its number. At most 5 + 8 = 13 entries arise, so
    // the list does not fill up.
    if (elementCount < 16) elements[elementCount++] = kEntry[sizeBits] | 0x100;
  }
  stride = uint32_t(offset);
}

int32_t Z_VertexFormat::GetTexCoordSize(int set) const {
  if (set < 0 || set >= 8) return 0;
  return texCoordFloats[set] * 4;
}

// Gives the same codes that SetFormat stores in elements, worked back from the number of floats.
uint32_t Z_VertexFormat::GetTexCoordFormat(int set) const {
  if (set < 0 || set >= 8) return 0;
  switch (texCoordFloats[set]) {
    case 1: return 0x30100;
    case 2: return 0x100;
    case 3: return 0x10100;
    case 4: return 0x20100;
    default: return 0;
  }
}

bool Z_VertexFormat::HasTexCoordSet(int set) const { return GetTexCoordSize(set) != 0; }

// The vertex number is widened first so the product cannot wrap: vertex 2 with stride 36 and
// offset 24 lands at byte 96. memcpy allows for addresses that are not aligned for a float.
void Z_VertexFormat::WriteFloat(void* buffer, uint32_t vertex, int32_t offset, float v) const {
  std::memcpy(static_cast<uint8_t*>(buffer) + uint64_t(vertex) * stride + uint32_t(offset), &v, 4);
}

void Z_VertexFormat::WriteWord(void* buffer, uint32_t vertex, int32_t offset, uint32_t v) const {
  std::memcpy(static_cast<uint8_t*>(buffer) + uint64_t(vertex) * stride + uint32_t(offset), &v, 4);
}

void Z_VertexFormat::SetPosition(void* buffer, uint32_t vertex, const Z_Vector& p) const {
  SetPositionX(buffer, vertex, p.x);
  SetPositionY(buffer, vertex, p.y);
  SetPositionZ(buffer, vertex, p.z);
}

// The position, when present, starts the vertex, so its offsets are fixed at 0, 4 and 8.
void Z_VertexFormat::SetPositionX(void* buffer, uint32_t vertex, float v) const {
  if (positionElement >= 0) WriteFloat(buffer, vertex, 0, v);
}

void Z_VertexFormat::SetPositionY(void* buffer, uint32_t vertex, float v) const {
  if (positionElement >= 0) WriteFloat(buffer, vertex, 4, v);
}

void Z_VertexFormat::SetPositionZ(void* buffer, uint32_t vertex, float v) const {
  if (positionElement >= 0) WriteFloat(buffer, vertex, 8, v);
}

void Z_VertexFormat::SetNormal(void* buffer, uint32_t vertex, const Z_Vector& n) const {
  SetNormalX(buffer, vertex, n.x);
  SetNormalY(buffer, vertex, n.y);
  SetNormalZ(buffer, vertex, n.z);
}

void Z_VertexFormat::SetNormalX(void* buffer, uint32_t vertex, float v) const {
  if (normalElement >= 0) WriteFloat(buffer, vertex, normalOffset[0], v);
}

void Z_VertexFormat::SetNormalY(void* buffer, uint32_t vertex, float v) const {
  if (normalElement >= 0) WriteFloat(buffer, vertex, normalOffset[1], v);
}

void Z_VertexFormat::SetNormalZ(void* buffer, uint32_t vertex, float v) const {
  if (normalElement >= 0) WriteFloat(buffer, vertex, normalOffset[2], v);
}

// The 32-bit value is stored as it is, so the caller supplies the channel order.
void Z_VertexFormat::SetDiffuse(void* buffer, uint32_t vertex, uint32_t colour) const {
  if (diffuseElement >= 0) WriteWord(buffer, vertex, diffuseOffset, colour);
}

void Z_VertexFormat::SetSpecular(void* buffer, uint32_t vertex, uint32_t colour) const {
  if (specularElement >= 0) WriteWord(buffer, vertex, specularOffset, colour);
}

// An absent set has 0 floats, so the size test rejects it as well. The component must not be
// negative; the callers here pass 0 to 3.
void Z_VertexFormat::WriteTexCoord(void* buffer, uint32_t vertex, int set, int component, float v) const {
  if (set < 0 || set >= 8 || component >= texCoordFloats[set]) return;
  WriteFloat(buffer, vertex, texCoordOffset[set] + 4 * component, v);
}

void Z_VertexFormat::SetTexCoord(void* buffer, uint32_t vertex, int set, const float* values) const {
  // The size is tested before values[k] is read, so values needs only as many floats as the set
  // holds.
  for (int k = 0; k < 4; ++k)
    if (set >= 0 && set < 8 && k < texCoordFloats[set]) WriteTexCoord(buffer, vertex, set, k, values[k]);
}

void Z_VertexFormat::SetTexCoordU(void* buffer, uint32_t vertex, int set, float v) const {
  WriteTexCoord(buffer, vertex, set, 0, v);
}

void Z_VertexFormat::SetTexCoordV(void* buffer, uint32_t vertex, int set, float v) const {
  WriteTexCoord(buffer, vertex, set, 1, v);
}

void Z_VertexFormat::SetTexCoordW(void* buffer, uint32_t vertex, int set, float v) const {
  WriteTexCoord(buffer, vertex, set, 2, v);
}

// Takes effect only in a set of four floats; W needs at least three and V two.
void Z_VertexFormat::SetTexCoordQ(void* buffer, uint32_t vertex, int set, float v) const {
  WriteTexCoord(buffer, vertex, set, 3, v);
}
