#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_PositionCurve.h"  // ReadRestOfFile
#include "foundation/Z_ValueList.h"

// Shared steps of the keyframe curves.
namespace curve {

// Cubic Hermite basis at u in 0..1.
struct HermiteBasis {
  float h00, h01, h10, h11;
  explicit HermiteBasis(float u) {
    const float u2 = u * u, u3 = u2 * u;
    h00 = 2.0f * u3 - 3.0f * u2 + 1.0f;
    h01 = 3.0f * u2 - 2.0f * u3;
    h10 = u3 - 2.0f * u2 + u;
    h11 = u3 - u2;
  }
  float Blend(float a, float b, float ta, float tb) const { return h00 * a + h01 * b + h10 * ta + h11 * tb; }
};

// Tension, continuity and bias weights of the incoming and outgoing tangents:
// in = inPrev·(P − prev) + inNext·(next − P), out likewise.
struct TcbWeights {
  float inPrev, inNext, outPrev, outNext;
  TcbWeights(float t, float c, float b) {
    inPrev = (1.0f - t) * (1.0f + b) * (1.0f - c) / 2.0f;
    inNext = (1.0f - t) * (1.0f - b) * (1.0f + c) / 2.0f;
    outPrev = (1.0f - t) * (1.0f + b) * (1.0f + c) / 2.0f;
    outNext = (1.0f - t) * (1.0f - b) * (1.0f - c) / 2.0f;
  }
};

// Segment and fraction for parameter t over keyCount keys (keyCount >= 2).
inline void Locate(float t, unsigned keyCount, unsigned& segment, float& u) {
  const float last = static_cast<float>(keyCount - 1);
  if (t < 0.0f) t = 0.0f;
  if (t > last) t = last;
  unsigned i = static_cast<unsigned>(t);
  if (i + 1 >= keyCount) i = keyCount - 2;
  u = t - static_cast<float>(i);
  if (u < 0.0f) u = 0.0f;
  if (u > 1.0f) u = 1.0f;
  segment = i;
}

// Parameter for fraction f of a curve of keyCount keys, in equal steps per segment.
inline float UniformParameter(float f, unsigned keyCount) {
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  const unsigned n = keyCount - 1;
  const float step = 1.0f / static_cast<float>(n);
  float sum = 0.0f;
  unsigned i = 0;
  while (i < n) {
    sum += step;
    if (f <= sum) break;
    ++i;
  }
  if (i > keyCount - 2) i = keyCount - 2;
  return static_cast<float>(i) + (f - static_cast<float>(i) * step) / step;
}

// The key whose index field is index, or null.
template <class Key>
Key* KeyByIndex(const Z_ValueList<Key>& keys, uint32_t index) {
  for (auto* n = keys.Head(); n; n = n->next)
    if (n->value.index == index) return &n->value;
  return nullptr;
}

// The keys a and b of the segment holding parameter t and the fraction u
// along it; false with fewer than two keys or a segment key missing.
template <class Key>
bool FindSegment(const Z_ValueList<Key>& keys, float t, const Key*& a, const Key*& b, float& u) {
  const uint32_t count = keys.Count();
  if (count < 2) return false;
  uint32_t i;
  Locate(t, count, i, u);
  a = KeyByIndex(keys, i);
  b = KeyByIndex(keys, i + 1);
  return a && b;
}

// Loads curve from the current position of an open file through its
// Z_ByteReader loader, leaving the file after what the loader read.
template <class Curve>
bool LoadFromFile(Curve& curve, Z_File& file) {
  std::vector<uint8_t> bytes;
  uint64_t start = 0;
  if (!ReadRestOfFile(file, bytes, start)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  const bool ok = curve.Load(in);
  file.Seek(static_cast<int64_t>(start + in.Tell()));
  return ok;
}

}  // namespace curve
