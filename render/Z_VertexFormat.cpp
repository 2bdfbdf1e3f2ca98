#include "render/Z_VertexFormat.h"

namespace {
constexpr uint32_t kPositionMask = 0x400E;
constexpr uint32_t kLastBetaUByte4 = 0x1000;
constexpr uint32_t kNormal = 0x10, kPointSize = 0x20, kDiffuse = 0x40, kSpecular = 0x80;
}  // namespace

void Z_VertexFormat::Reset() {
  format = stride = elementCount = 0;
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
      weights = int(kind - 0x4) / 2;
      offset = 12 + 4 * weights;
      break;
    default: break;
  }
  if (offset) {
    positionElement = 0;
    uint32_t entry = kind;
    for (int w = 0; w < weights; ++w) {
      weightElement[w] = 0;
      weightOffset[w] = 12 + 4 * w;
    }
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
  auto add = [&](uint32_t bit, int32_t size, int32_t& element, int32_t& at) {
    if (!(code & bit)) return;
    element = int32_t(elementCount);
    at = offset;
    offset += size;
    elements[elementCount++] = bit;
  };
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
  for (uint32_t n = 0; n < 8 && n < sets; ++n) {
    uint32_t sizeBits = (code >> (16 + 2 * n)) & 3;
    static const int32_t kFloats[4] = {2, 3, 4, 1};
    static const uint32_t kEntry[4] = {0x0, 0x10000, 0x20000, 0x30000};
    texCoordElement[n] = int32_t(elementCount);
    texCoordOffset[n] = offset;
    texCoordFloats[n] = kFloats[sizeBits];
    offset += 4 * kFloats[sizeBits];
    if (elementCount < 16) elements[elementCount++] = kEntry[sizeBits] | 0x100;
  }
  stride = uint32_t(offset);
}

int32_t Z_VertexFormat::GetTexCoordSize(int set) const {
  if (set < 0 || set >= 8) return 0;
  return texCoordFloats[set] * 4;
}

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
