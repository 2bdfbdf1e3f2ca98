// Saving and restoring the sky dome of a battle.
#include <cmath>

#include "foundation/Z_AxisBox.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "terrain/SkyDome.h"

// Carries the sky dome through a saved game as one flat record with a fixed field order. Save
// writes the dome's fields, and ReadRecord takes them back in that same order into a plain Record,
// so the two must change together. Check validates the bytes without touching a dome, while Load
// reads a record the same way and then applies it.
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

namespace {

struct Record {
  uint8_t enabled = 0;
  float polar = 0, size = 0, speed = 0, wrapU = 0, wrapV = 0, offsetU = 0, offsetV = 0;
  uint32_t bands = 0, last = 0, colour = 0;
  int32_t sky = -1, cloudy = -1;
  Z_Vector position{};
};

bool ReadRecord(Z_ByteReader& in, Record& r) {
  if (!in.ReadU8(r.enabled) || !in.ReadF32(r.polar) || !in.ReadF32(r.size) || !in.ReadU32(r.bands) ||
      !in.ReadF32(r.speed) || !in.ReadF32(r.wrapU) || !in.ReadF32(r.wrapV) || !ReadVector4(in, r.position) ||
      !in.ReadU32(r.last) || !in.ReadU32(r.colour) || !in.ReadI32(r.sky) || !in.ReadI32(r.cloudy) ||
      !in.ReadF32(r.offsetU) || !in.ReadF32(r.offsetV))
    return false;
  // The band count sizes the buffers: beyond the limit the vertices no longer
  // fit 16-bit indices, and none leaves nothing to draw.
  if (r.bands < 1 || r.bands > SkyDome::kMaxBands) return false;
  // Infinite and not-a-number values are refused here, before Load copies anything into the dome.
  for (float f : {r.polar, r.size, r.speed, r.wrapU, r.wrapV, r.offsetU, r.offsetV})
    if (!std::isfinite(f)) return false;
  return true;
}

}  // namespace

bool SkyDome::Check(Z_ByteReader& in) {
  Record r;
  return ReadRecord(in, r);
}

bool SkyDome::Load(Z_ByteReader& in) {
  Record r;
  if (!ReadRecord(in, r)) return false;
  // Comes after the read, so a bad record leaves the dome as it was.
  if (!created_ && !Create()) return false;
  enabled_ = r.enabled;
  polarAngle_ = r.polar;
  size_ = r.size;
  bands_ = r.bands;
  scrollSpeed_ = r.speed;
  wrapU_ = r.wrapU;
  wrapV_ = r.wrapV;
  position_ = r.position;
  lastUpdate_ = r.last;
  color_ = r.colour;
  offsetU_ = r.offsetU;
  offsetV_ = r.offsetV;
  SetTexture(r.sky);
  SetCloudyTexture(r.cloudy);
  // Has to come last: the band count just restored sizes the buffers and may differ from the one
  // they were built for.
  return RebuildGeometry();
}
