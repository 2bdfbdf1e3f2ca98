/*
 * Runs a smooth curve through numbered keys and can walk it at even speed. Parameter t puts key i
 * at t = i, with a Hermite segment between neighbours. After keys are added, ComputeTangents must
 * run before evaluation; with arc length on, it can also build tables of the distance travelled.
 * EvaluateNormalized uses those tables when they match the key count and otherwise spreads the
 * fraction uniformly. Adding a key drops the tables, since they hold one block per segment.
 */
#include "foundation/Z_PositionCurve.h"

#include <cmath>

#include "foundation/Fatal.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_CurveHermite.h"
#include "foundation/Z_File.h"

namespace {

Z_Vector Minus(const Z_Vector& a, const Z_Vector& b) { return Z_Vector{a.x - b.x, a.y - b.y, a.z - b.z, 1.0f}; }
Z_Vector Reflect(const Z_Vector& p, const Z_Vector& other) {
  return Z_Vector{2.0f * p.x - other.x, 2.0f * p.y - other.y, 2.0f * p.z - other.z, 1.0f};
}
Z_Vector Weighted(float a, const Z_Vector& u, float b, const Z_Vector& v) {
  return Z_Vector{a * u.x + b * v.x, a * u.y + b * v.y, a * u.z + b * v.z, 1.0f};
}

bool ReadVector(Z_ByteReader& in, Z_Vector& v) {
  return in.ReadF32(v.x) && in.ReadF32(v.y) && in.ReadF32(v.z) && in.ReadF32(v.w);
}

}  // namespace

// Reads from the current position to the end and reports that position in start. A rest longer
// than 32 bits can count is refused, because the read takes a 32-bit size; an empty rest succeeds
// without reading.
bool ReadRestOfFile(Z_File& file, std::vector<uint8_t>& out, uint64_t& start) {
  uint64_t size = 0;
  if (!file.Tell(start) || !file.GetSize(size) || start > size || size - start > UINT32_MAX) return false;
  out.resize(size - start);
  if (out.empty()) return true;
  if (!file.Read(out.data(), static_cast<uint32_t>(out.size()), 1)) return false;
  return true;
}

Z_PositionCurve::Z_PositionCurve() {
  keys_.Init(16, 16);
  Reset();
}

Z_PositionCurve::~Z_PositionCurve() {
  Reset();
  keys_.FreeAll();
}

void Z_PositionCurve::FreeTables() {
  tables_.clear();
  tables_.shrink_to_fit();
  // A count of 0 is what tells the other methods that no tables exist.
  tableCount_ = 0;
}

void Z_PositionCurve::Reset() {
  FreeTables();
  keys_.Reset(16, 16);
  mode_ = 0;
  arcLength_ = false;
  duration_ = 1000;
}

Z_PositionCurve& Z_PositionCurve::operator=(const Z_PositionCurve& source) {
  // Without this check, assigning a curve to itself would free its own tables before copying them.
  if (this == &source) return *this;
  arcLength_ = source.arcLength_;
  mode_ = source.mode_;
  duration_ = source.duration_;
  totalLength_ = source.totalLength_;
  FreeTables();
  source.keys_.CopyTo(keys_);
  // Tables are taken over only when they fit the copied keys; otherwise the copy has none and
  // EvaluateNormalized falls back to uniform steps.
  if (arcLength_ && keys_.Count() >= 2 && source.tableCount_ == keys_.Count() - 1) {
    tables_ = source.tables_;
    tableCount_ = source.tableCount_;
  }
  return *this;
}

uint32_t Z_PositionCurve::AddKey(const Z_Vector& position) {
  FreeTables();
  Z_PositionKey key;
  key.position = position;
  // The count before the insertion is the new key's index, so keys added to an empty curve are
  // numbered from 0 without gaps.
  key.index = keys_.Count();
  keys_.AddTail(key);
  return key.index;
}

Z_PositionKey* Z_PositionCurve::KeyByIndex(uint32_t index) const { return curve::KeyByIndex(keys_, index); }

// Each tangent is half the span between the neighbours, scaled by 1 - tension. An end key gets a
// mirrored neighbour. For keys at x = 0, 10 and 30 with tension 0, the tangents are 10, 15 and 20:
// the first uses -10 as its missing neighbour, the last uses 50.
void Z_PositionCurve::ComputeTangents(bool buildTables) {
  const uint32_t count = keys_.Count();
  if (count < 2) return;
  for (uint32_t i = 0; i < count; ++i) {
    Z_PositionKey* key = KeyByIndex(i);
    if (!key) continue;
    const Z_Vector p = key->position;
    const Z_PositionKey* before = i > 0 ? KeyByIndex(i - 1) : nullptr;
    const Z_PositionKey* after = i + 1 < count ? KeyByIndex(i + 1) : nullptr;
    Z_Vector prev, next;
    if (before && after) {
      prev = before->position;
      next = after->position;
    } else if (after) {
      next = after->position;
      prev = Reflect(p, next);
    } else if (before) {
      prev = before->position;
      next = Reflect(p, prev);
    } else {
      prev = next = p;  // no neighbour at all: a flat tangent
    }
    const float k = (1.0f - key->tension) * 0.5f;
    const Z_Vector span = Minus(next, prev);
    key->tangent = Z_Vector{span.x * k, span.y * k, span.z * k, 1.0f};
    // In this mode a key has separate tangents for arriving and leaving, so the curve may bend
    // sharply at it; Evaluate then ignores key->tangent.
    if (mode_ == 2) {
      const curve::TcbWeights w(key->tension, key->continuity, key->bias);
      const Z_Vector back = Minus(p, prev), ahead = Minus(next, p);
      key->inTangent = Weighted(w.inPrev, back, w.inNext, ahead);
      key->outTangent = Weighted(w.outPrev, back, w.outNext, ahead);
    }
  }
  // The tables measure the curve through Evaluate, so the tangents must be final first.
  if (buildTables && arcLength_) BuildArcLengthTables();
}

// Sums 100 short chords per entry, and running carries on across segments, so entries and key
// lengths are distances from the start of the curve. table[j] is stored after step j and so
// belongs to about t = i + (j + 1) · 0.01, which ParameterAtLength relies on.
void Z_PositionCurve::BuildArcLengthTables() {
  FreeTables();
  const uint32_t count = keys_.Count();
  if (!arcLength_ || count < 2) return;
  tables_.assign(uint64_t{count - 1} * kTableEntries, 0.0f);
  tableCount_ = count - 1;
  float running = 0.0f;
  for (uint32_t i = 0; i + 1 < count; ++i) {
    Z_PositionKey* key = KeyByIndex(i);
    if (!key) {
      FreeTables();
      return;
    }
    key->length = running;
    Z_Vector previous = key->position;
    float* table = &tables_[uint64_t{i} * kTableEntries];
    for (uint32_t j = 0; j < kTableEntries; ++j) {
      for (uint32_t k = 0; k < 100; ++k) {
        const float t = static_cast<float>(i) + (static_cast<float>(j) * 0.01f + static_cast<float>(k) * 0.0001f);
        // If Evaluate fails it leaves point alone, so the chord adds 0.
        Z_Vector point = previous;
        Evaluate(point, t);
        running += std::sqrt(Z_Vector::DistanceSquared(point, previous));
        previous = point;
      }
      table[j] = running;
    }
  }
  if (Z_PositionKey* last = KeyByIndex(count - 1)) last->length = running;
  totalLength_ = running;
}

bool Z_PositionCurve::Evaluate(Z_Vector& out, float t) const {
  const Z_PositionKey* a;
  const Z_PositionKey* b;
  float u;
  if (!curve::FindSegment(keys_, t, a, b, u)) return false;
  const curve::HermiteBasis h(u);
  const Z_Vector& ta = mode_ == 2 ? a->outTangent : a->tangent;
  const Z_Vector& tb = mode_ == 2 ? b->inTangent : b->tangent;
  out.x = h.Blend(a->position.x, b->position.x, ta.x, tb.x);
  out.y = h.Blend(a->position.y, b->position.y, ta.y, tb.y);
  out.z = h.Blend(a->position.z, b->position.z, ta.z, tb.z);
  return true;
}

// Fills perSegment points for each segment, so out needs (key count - 1) · perSegment elements.
// With 4 per segment the fractions are 0, 0.25, 0.5 and 0.75; the final key is never sampled. A
// segment lacking a key leaves its row unwritten and makes the result false.
bool Z_PositionCurve::SampleSegments(uint32_t perSegment, Z_Vector* out) const {
  const uint32_t count = keys_.Count();
  if (count < 2 || perSegment == 0) return count >= 2;
  bool all = true;
  for (uint32_t s = 0; s + 1 < count; ++s) {
    const Z_PositionKey* a = KeyByIndex(s);
    const Z_PositionKey* b = KeyByIndex(s + 1);
    Z_Vector* row = out + uint64_t{s} * perSegment;
    if (!a || !b) {
      all = false;
      continue;
    }
    const Z_Vector& ta = mode_ == 2 ? a->outTangent : a->tangent;
    const Z_Vector& tb = mode_ == 2 ? b->inTangent : b->tangent;
    for (uint32_t j = 0; j < perSegment; ++j) {
      const curve::HermiteBasis h(float(j) / float(perSegment));
      row[j].x = h.Blend(a->position.x, b->position.x, ta.x, tb.x);
      row[j].y = h.Blend(a->position.y, b->position.y, ta.y, tb.y);
      row[j].z = h.Blend(a->position.z, b->position.z, ta.z, tb.z);
    }
  }
  return all;
}

bool Z_PositionCurve::EvaluateNormalized(float f, Z_Vector& out) const {
  const uint32_t count = keys_.Count();
  if (count < 2) return false;
  if (f < 0.0f) f = 0.0f;
  if (f > 1.0f) f = 1.0f;
  // A table count that differs from the number of segments would make the lookup cover only part
  // of the curve.
  const float t = arcLength_ && tableCount_ == count - 1 ? ParameterAtLength(f * totalLength_)
                                                          : curve::UniformParameter(f, count);
  return Evaluate(out, t);
}

float Z_PositionCurve::ParameterAtFraction(float f) const { return ParameterAtLength(f * totalLength_); }

// Finds the segment whose key lengths enclose s, then halves the range in its table until lo and
// hi are neighbours, and interpolates between them. Without tables the loop does not run and the
// result is 0.
float Z_PositionCurve::ParameterAtLength(float s) const {
  if (s < 0.0f) s = 0.0f;
  if (s > totalLength_) s = totalLength_;
  const uint32_t count = keys_.Count();
  for (uint32_t i = 0; i + 1 < count && i < tableCount_; ++i) {
    const Z_PositionKey* a = KeyByIndex(i);
    const Z_PositionKey* b = KeyByIndex(i + 1);
    // A length exactly on a shared key goes to the earlier segment.
    if (!a || !b || !(a->length <= s && s <= b->length)) continue;
    const float* table = ArcTable(i);
    uint32_t lo = 0, hi = 99, mid = 50;
    for (;;) {
      if (mid == hi) break;
      if (s < table[mid]) {
        hi = mid;
      } else {
        lo = mid;
      }
      mid = lo + (hi - lo) / 2;
      if (mid == lo) break;
    }
    const float base = static_cast<float>(i);
    // The stretch before the first entry has no lower entry, so the key's own length stands in:
    // with key length 10, table[0] = 12 and s = 11 the result is i + 0.005.
    if (lo == 0 && s < table[0]) {
      const float span = table[0] - a->length;
      return span != 0.0f ? base + 0.01f * (s - a->length) / span : base;
    }
    if (hi == 99 && s > table[99]) return base + 1.0f;
    // The + 1 follows from entries being stored at the end of their step: halfway between entries
    // 4 and 5 is i + 0.055.
    const float pa = base + static_cast<float>(lo + 1) * 0.01f;
    const float pb = base + static_cast<float>(hi + 1) * 0.01f;
    const float span = table[hi] - table[lo];
    // A segment of zero length gives no direction to go by: its start.
    return span != 0.0f ? pa + (pb - pa) * (s - table[lo]) / span : pa;
  }
  return 0.0f;
}

// Tangents and lengths come from the data, so ComputeTangents is not needed afterwards. A failed
// read can leave settings and some keys already replaced.
bool Z_PositionCurve::Load(Z_ByteReader& in) {
  Reset();
  uint32_t version;
  if (!in.ReadU32(version)) return false;
  if (version != kDataVersion) FatalError(u"Tried to load invalid Version.");
  uint8_t arc, tablesPresent;
  if (!(in.ReadU32(mode_) && in.ReadU32(duration_) && in.ReadF32(totalLength_) && in.ReadU8(arc) &&
        in.ReadU8(tablesPresent)))
    return false;
  arcLength_ = arc != 0;
  uint32_t tableCount = 0, entries = 0;
  std::vector<float> tables;
  if (tablesPresent) {
    if (!(in.ReadU32(tableCount) && in.ReadU32(entries))) return false;
    // Later code indexes key count − 1 tables of 100: any other shape is refused,
    // before anything is allocated for it.
    if (entries != kTableEntries || !in.CanRead(uint64_t{tableCount} * entries, 4)) {
      in.Fail();
      return false;
    }
    tables.resize(uint64_t{tableCount} * entries);
    for (float& v : tables)
      if (!in.ReadF32(v)) return false;
  }
  uint32_t keyCount;
  if (!in.ReadU32(keyCount)) return false;
  // The zero check comes first because keyCount - 1 would wrap around to a huge value.
  if (tablesPresent && (keyCount == 0 || tableCount != keyCount - 1)) {
    in.Fail();
    return false;
  }
  for (uint32_t n = 0; n < keyCount; ++n) {
    Z_PositionKey key;
    if (!(in.ReadU32(key.index) && in.ReadF32(key.length) && ReadVector(in, key.position) &&
          ReadVector(in, key.tangent) && ReadVector(in, key.inTangent) && ReadVector(in, key.outTangent) &&
          in.ReadF32(key.tension) && in.ReadF32(key.continuity) && in.ReadF32(key.bias)))
      return false;
    keys_.AddTail(key);
  }
  // The tables are handed over only after the last key has been read, so a failed load leaves the
  // curve without tables.
  if (tablesPresent) {
    tables_ = std::move(tables);
    tableCount_ = tableCount;
  }
  return true;
}

bool Z_PositionCurve::Load(Z_File& file) { return curve::LoadFromFile(*this, file); }
