#pragma once
#include <cstdint>
#include <vector>

class Z_ByteWriter;
class Z_PositionCurve;
class Z_RotationCurve;

namespace kit {

// The file forms of the keyframe curves, as plain descriptions a test can
// build from a curve and then alter (version, table shape, key fields).
struct PositionCurveKeyDesc {
  uint32_t index = 0;
  float length = 0;
  float position[4] = {0, 0, 0, 1};
  float tangent[4] = {0, 0, 0, 1};
  float inTangent[4] = {0, 0, 0, 1};
  float outTangent[4] = {0, 0, 0, 1};
  float tension = 0, continuity = 0, bias = 0;
};

struct PositionCurveDesc {
  uint32_t version = 101;
  uint32_t mode = 0;
  uint32_t duration = 1000;
  float totalLength = 0;
  bool arcLength = false;
  bool tablesPresent = false;
  uint32_t tableCount = 0;
  uint32_t entriesPerTable = 0;
  std::vector<float> tables;  // tableCount × entriesPerTable values
  std::vector<PositionCurveKeyDesc> keys;
};

struct RotationCurveKeyDesc {
  uint32_t index = 0;
  float rotation[4] = {1, 0, 0, 0};  // w, x, y, z
  float tangent[4] = {}, inTangent[4] = {}, outTangent[4] = {}, point[4] = {};
  float tension = 0, continuity = 0, bias = 0;
};

struct RotationCurveDesc {
  uint32_t version = 101;
  uint32_t mode = 0;
  uint32_t duration = 1000;
  std::vector<RotationCurveKeyDesc> keys;
};

// The description of a built curve (keys in index order, tables when present).
PositionCurveDesc DescribePositionCurve(const Z_PositionCurve& curve);
RotationCurveDesc DescribeRotationCurve(const Z_RotationCurve& curve);

void WritePositionCurve(Z_ByteWriter& out, const PositionCurveDesc& desc);
void WriteRotationCurve(Z_ByteWriter& out, const RotationCurveDesc& desc);

}  // namespace kit
