// Saving and restoring the sky dome of a battle.
#include <cmath>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "terrain/SkyDome.h"

void SkyDome::Save(Z_ByteWriter& out) const {
  out.WriteU8(enabled_);
  out.WriteF32(polarAngle_);
  out.WriteF32(size_);
  out.WriteU32(bands_);
  out.WriteF32(scrollSpeed_);
  out.WriteF32(wrapU_);
  out.WriteF32(wrapV_);
  WriteVector4(out, position_);
  out.WriteU32(lastUpdate_);
  out.WriteU32(color_);
  out.WriteI32(skyIndex_);
  out.WriteI32(cloudyIndex_);
  out.WriteF32(offsetU_);
  out.WriteF32(offsetV_);
}

bool SkyDome::Load(Z_ByteReader& in) {
  uint8_t enabled = 0;
  float polar = 0, size = 0, speed = 0, wrapU = 0, wrapV = 0, offsetU = 0, offsetV = 0;
  uint32_t bands = 0, last = 0, colour = 0;
  int32_t sky = -1, cloudy = -1;
  Z_Vector position{};
  if (!in.ReadU8(enabled) || !in.ReadF32(polar) || !in.ReadF32(size) || !in.ReadU32(bands) || !in.ReadF32(speed) ||
      !in.ReadF32(wrapU) || !in.ReadF32(wrapV) || !ReadVector4(in, position) || !in.ReadU32(last) ||
      !in.ReadU32(colour) || !in.ReadI32(sky) || !in.ReadI32(cloudy) || !in.ReadF32(offsetU) || !in.ReadF32(offsetV))
    return false;
  // The band count sizes the buffers: beyond the limit the vertices no longer
  // fit 16-bit indices, and none leaves nothing to draw.
  if (bands < 1 || bands > kMaxBands) return false;
  for (float f : {polar, speed, wrapU, wrapV, offsetU, offsetV})
    if (!std::isfinite(f)) return false;
  if (!created_ && !Create()) return false;
  enabled_ = enabled;
  polarAngle_ = polar;
  size_ = size;
  bands_ = bands;
  scrollSpeed_ = speed;
  wrapU_ = wrapU;
  wrapV_ = wrapV;
  position_ = position;
  lastUpdate_ = last;
  color_ = colour;
  offsetU_ = offsetU;
  offsetV_ = offsetV;
  SetTexture(sky);
  SetCloudyTexture(cloudy);
  return RebuildGeometry();
}
