#pragma once
#include <cstdint>
#include <vector>

#include "foundation/Z_PositionKey.h"
#include "foundation/Z_ValueList.h"

class Z_ByteReader;
class Z_File;

// A cubic Hermite spline through position keys. Tangents come from one tension
// per key (a cardinal spline) or, in mode 2, from tension, continuity and bias
// (separate incoming and outgoing tangents). With arc length wanted, tables of
// the running length let callers move along the curve at constant speed.
// Keys are addressed by their index field; segment i runs from key i to key i + 1.
class Z_PositionCurve {
 public:
  static constexpr uint32_t kDataVersion = 101;
  static constexpr uint32_t kTableEntries = 100;

  Z_PositionCurve();
  ~Z_PositionCurve();
  Z_PositionCurve(const Z_PositionCurve&) = delete;
  Z_PositionCurve& operator=(const Z_PositionCurve& source);

  // Frees the tables and keys; mode 0, arc length off, duration 1000.
  void Reset();
  // Appends a key at position with zero tangents; answers its index (the key
  // count before the add). Frees the arc-length tables.
  uint32_t AddKey(const Z_Vector& position);
  Z_PositionKey* KeyByIndex(uint32_t index) const;
  uint32_t KeyCount() const { return keys_.Count(); }

  void SetMode(uint32_t mode) { mode_ = mode; }
  uint32_t Mode() const { return mode_; }
  void SetDuration(uint32_t duration) { duration_ = duration; }
  uint32_t Duration() const { return duration_; }
  void SetArcLength(bool wanted) { arcLength_ = wanted; }
  bool ArcLength() const { return arcLength_; }
  float TotalLength() const { return totalLength_; }

  // Fills every key's tangents; with buildTables and arc length wanted, then
  // builds the tables. Nothing with fewer than two keys.
  void ComputeTangents(bool buildTables);
  void BuildArcLengthTables();
  // Table i (segment i): entry j is the length up to parameter i + (j + 1)·0.01.
  uint32_t ArcTableCount() const { return tableCount_; }
  const float* ArcTable(uint32_t i) const { return i < tableCount_ ? &tables_[uint64_t{i} * kTableEntries] : nullptr; }

  // The point at parameter t (clamped to 0..keyCount − 1); out.w untouched.
  // False, out untouched, with fewer than two keys or a segment key missing.
  bool Evaluate(Z_Vector& out, float t) const;
  // The point at fraction f of the curve, by length when arc length is wanted
  // and the tables exist; false with fewer than two keys.
  bool EvaluateNormalized(float f, Z_Vector& out) const;
  // The curve at perSegment even steps of every segment's parameter (the
  // first at its start key, the end key itself not sampled): (keyCount − 1) ×
  // perSegment points written to out, x, y and z, in segment order. Each
  // segment's keys are looked up once. False, with the samples of a segment
  // whose key is missing left alone, when any is missing.
  bool SampleSegments(uint32_t perSegment, Z_Vector* out) const;
  float ParameterAtFraction(float f) const;
  float ParameterAtLength(float s) const;

  // Reads the file form (data version 101). Another version is a fatal error.
  // A short read fails where it happens, keeping the keys read so far. Tables
  // whose count is not key count − 1 or whose size is not 100 are refused.
  bool Load(Z_ByteReader& in);
  // The same from the current position of an open file; the file is left
  // after the curve.
  bool Load(Z_File& file);

 private:
  void FreeTables();

  bool arcLength_ = false;
  uint32_t mode_ = 0;
  uint32_t duration_ = 1000;
  uint32_t tableCount_ = 0;
  std::vector<float> tables_;
  float totalLength_ = 0.0f;
  Z_ValueList<Z_PositionKey> keys_;
};

// The rest of an open file from its current position, for loaders that parse
// with Z_ByteReader; false when the file cannot tell its size or position.
bool ReadRestOfFile(Z_File& file, std::vector<uint8_t>& out, uint64_t& start);
