/*
 * Reads one stored metaregion field by field, with the fault text set beforehand so that a short
 * read can simply return false.
 */
#include "pathing/MetaRegion.h"

#include "foundation/Z_ByteReader.h"

bool MetaRegion::Load(Z_ByteReader& in, const char*& why) {
  why = "region set: the file ends inside a metaregion or its member count is too large";
  uint32_t count = 0;
  if (!in.ReadU32(version)) return false;
  if (version != kVersion) {
    why = "Invalid version in MetaRegion::Load()";
    return false;
  }
  if (!in.ReadU32(id) || !in.ReadU32(count) || !in.ReadI32(value)) return false;
  // Checked before the resize, so a damaged count cannot claim a huge allocation.
  if (!in.CanRead(count, 4)) return false;
  regionIds.resize(count);
  for (uint32_t& r : regionIds) in.ReadU32(r);
  return in.Ok();
}
