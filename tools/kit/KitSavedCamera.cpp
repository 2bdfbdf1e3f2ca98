/*
 * Writes the game camera and the script camera, one after the other, as the body of a saved game's
 * block 8. Small helpers append bytes to a vector, and AddCameraBlock stores the result together
 * with the motion version it was written with. That version governs a single optional byte.
 */
#include "tools/kit/KitSavedCamera.h"

#include <cstring>

#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {
void U8(std::vector<uint8_t>& out, uint8_t v) { out.push_back(v); }
// Lowest byte first whatever the host's own order: 0x01020304 is stored as 04 03 02 01.
void U32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}
void F32(std::vector<uint8_t>& out, float v) {
  uint32_t bits = 0;
  // Copying the bits keeps the float exactly, where a cast would convert its value: 1.0f becomes
  // 0x3F800000, not 1.
  std::memcpy(&bits, &v, 4);
  U32(out, bits);
}
void Vec(std::vector<uint8_t>& out, const float (&v)[4]) {
  for (float f : v) F32(out, f);
}
}  // namespace

void WriteMotion(std::vector<uint8_t>& out, const MotionDesc& m, uint32_t version) {
  for (const auto& v : m.vectors) Vec(out, v);
  for (uint32_t w : m.words) U32(out, w);
  // The flag makes the motion 57 bytes instead of 56, so a version that disagrees with the table
  // shifts the fields after it by one byte.
  if (version >= 2) U8(out, m.flag);
}

std::vector<uint8_t> CameraBlock(const CameraBlockDesc& d) {
  std::vector<uint8_t> out;
  const GameCameraDesc& g = d.game;
  for (uint8_t f : g.flags) U8(out, f);
  for (float v : {g.target[0], g.target[1], g.distance, g.viewWidth, g.tilt, g.yaw, g.nearPlane, g.farPlane})
    F32(out, v);
  for (uint8_t f : g.viewport) U8(out, f);
  for (uint8_t f : g.pendingValid) U8(out, f);
  for (float v : g.pending) F32(out, v);
  U8(out, g.scrollToActive);
  WriteMotion(out, g.mover, d.motionVersion);
  // The count is in points of three floats, but the loop writes the whole list. Six floats give a
  // count of 2; a seventh would still be written without being counted.
  U32(out, g.pointCount >= 0 ? uint32_t(g.pointCount) : uint32_t(g.points.size() / 3));
  for (float v : g.points) F32(out, v);
  U32(out, g.jitterStart);
  U32(out, g.jitterDuration);
  U32(out, uint32_t(g.jitterMode));
  F32(out, g.jitterIntensity);
  for (float v : g.jitterOffsets) F32(out, v);
  U32(out, g.follow);
  for (const auto& v : g.tail) Vec(out, v);

  const ScriptCameraDesc& s = d.script;
  for (uint8_t f : s.flags) U8(out, f);
  U32(out, s.lastUpdateTime);
  for (const auto& v : s.view) Vec(out, v);
  for (uint8_t f : s.lockFlags) U8(out, f);
  F32(out, s.groundOffset);
  U32(out, s.lockRemaining);
  U32(out, s.lockObject);
  Vec(out, s.lockPoint);
  U32(out, s.path);
  Vec(out, s.facePoint);
  U32(out, uint32_t(s.faceRemaining));
  Vec(out, s.movePoint);
  U8(out, s.followCoasting);
  U32(out, s.followRemaining);
  U32(out, s.followObject);
  for (const auto& v : s.seven) Vec(out, v);
  for (uint32_t w : s.ten) U32(out, w);
  for (const auto& v : s.last) Vec(out, v);
  return out;
}

void AddCameraBlock(SavedGameDesc& d, const CameraBlockDesc& camera) {
  d.blocks[8] = CameraBlock(camera);
  d.tableWords[27] = camera.motionVersion;
}

}  // namespace kit
