/*
 * Reads a texture-coordinate animation from a stream or archive member and turns a frame number or
 * scroll offset into coordinate pairs. Loading fetches the member's bytes, parses them and binds
 * the texture, whose inverse size later spaces the frames. Frame and scroll requests each answer
 * only in their own play mode and leave the output untouched in the other. Both end in the same
 * triangle and quad writers, where quads also pass through the corner table for rotation and flip.
 */
#include "render/UVAnimation.h"

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"
#include "render/Z_Texture.h"
#include "render/Z_TextureManager.h"

namespace {

constexpr uint32_t kTag = Z_FileTag("UVAD");
// Corners by name, and the slot each goes to under the four rotations.
enum Corner { kBL = 0, kBR = 1, kTL = 2, kTR = 3 };
// A row is a rotation, a column a corner, the value its slot. Under rotation 1 the bottom-left
// pair goes to slot 2, bottom-right to 0, top-left to 3 and top-right to 1, a quarter turn.
constexpr uint32_t kRotationSlots[4][4] = {{0, 1, 2, 3}, {2, 0, 3, 1}, {3, 2, 1, 0}, {1, 3, 0, 2}};
// Tiled quads (wrap modes 1-3): fixed corners repeating the texture along U, V or both.
constexpr float kTiles[4][4][2] = {{},
                                   {{0, 1}, {2, 1}, {0, 0}, {2, 0}},
                                   {{0, 2}, {1, 2}, {0, 0}, {1, 0}},
                                   {{0, 2}, {2, 2}, {0, 0}, {2, 0}}};

// slots[corner]: where each corner's pair goes.
void CornerSlots(uint32_t rotation, uint32_t flip, uint32_t slots[4]) {
  // A rotation outside 0-3 keeps the unrotated order rather than read past the table.
  const uint32_t* row = kRotationSlots[rotation < 4 ? rotation : 0];
  for (int c = 0; c < 4; ++c) slots[c] = row[c];
  auto swap = [&](int a, int b) {
    const uint32_t t = slots[a];
    slots[a] = slots[b];
    slots[b] = t;
  };
  // The swap exchanges source corners after the rotation is looked up, so the flip follows the
  // texture's own axes, not the turned quad's. Rotation 1 with flip 1 turns {2, 0, 3, 1} into {0,
  // 2, 1, 3}. Values outside 1-3 flip nothing.
  if (flip == 1) {
    swap(kBL, kBR);
    swap(kTL, kTR);
  } else if (flip == 2) {
    swap(kBL, kTL);
    swap(kBR, kTR);
  } else if (flip == 3) {
    swap(kBL, kTR);
    swap(kBR, kTL);
  }
}

void Put(float out[4][2], uint32_t slot, float u, float v) {
  out[slot][0] = u;
  out[slot][1] = v;
}

// Member files are a few dozen bytes; anything far larger is not one.
constexpr uint64_t kMaxMemberSize = 1u << 20;

}  // namespace

void UVAnimation::Reset() {
  archiveIndex = -1;
  texture = 0;
  frameCount = framesPerRow = 1;
  frameTime = frameTimeVariance = 0;
  originU = originV = 0.0f;
  frameWidth = frameHeight = 1.0f;
  scrollSpeedU = scrollSpeedV = scrollVarianceU = scrollVarianceV = 0.0f;
  startMode = rotation = playMode = flip = wrapMode = orientationMode = shape = 0;
  flag = 1;
  texelInset = 0;
  inverseTextureWidth = inverseTextureHeight = 0.0f;
}

bool UVAnimation::Read(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, kTag) || header.version < 1.0f) return false;
  const bool v1 = header.version == 1.0f;
  const bool v2 = header.version == 2.0f, v3 = header.version == 3.0f;
  if (!v1 && !v2 && !v3) return true;  // a layout this reader does not know: header only
  // The whole body is checked first, so a short one changes nothing and holds no texture.
  if (!in.CanRead(v1 ? kBodySize1 : kBodySize2)) {
    in.Fail();
    return false;
  }
  // The reads follow the stream's layout, so their order is fixed: twenty four-byte values make up
  // the 80 bytes of the version 1.0 body.
  uint32_t textureIndex = 0;
  in.ReadU32(textureIndex);
  in.ReadU32(frameCount);
  in.ReadU32(framesPerRow);
  // No grid has zero columns: it would divide by zero when frames are placed.
  if (framesPerRow == 0) framesPerRow = 1;
  in.ReadU32(frameTime);
  in.ReadU32(frameTimeVariance);
  in.ReadF32(originU);
  in.ReadF32(originV);
  in.ReadF32(frameWidth);
  in.ReadF32(frameHeight);
  in.ReadF32(scrollSpeedU);
  in.ReadF32(scrollSpeedV);
  in.ReadF32(scrollVarianceU);
  in.ReadF32(scrollVarianceV);
  in.ReadU32(startMode);
  in.ReadU32(rotation);
  in.ReadU32(playMode);
  in.ReadU32(flip);
  in.ReadU32(wrapMode);
  in.ReadU32(orientationMode);
  in.ReadU32(shape);
  flag = 1;
  texelInset = 0;
  // Later bodies add four bytes: the flag, the inset and two skipped ones. The inset byte is
  // consumed in version 2.0 as well but takes effect only in 3.0.
  if (!v1) {
    uint8_t inset = 0;
    in.ReadU8(flag);
    in.ReadU8(inset);
    in.Skip(2);
    if (v3) texelInset = inset;
  }
  SetTexture(Z_TextureManager::GetIndexedTexture(int32_t(textureIndex)));
  return in.Ok();
}

bool UVAnimation::Load(uint32_t index, Z_Archive* archive) {
  std::vector<uint8_t> bytes;
  if (!ReadMember(index, archive, bytes)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  if (!Read(in)) return false;
  // Stored last, so a failed load leaves the previous index in place.
  archiveIndex = int32_t(index);
  return true;
}

bool UVAnimation::ReadMember(uint32_t index, Z_Archive* archive, std::vector<uint8_t>& bytes) {
  Z_File file;
  // The entry is opened by a signed index, so values above 0x7FFFFFFF are refused before the cast
  // could make them negative.
  if (!archive || index > 0x7FFFFFFFu || !file.OpenArchiveEntry(int32_t(index), archive)) return false;
  uint64_t size = 0;
  // The size limit is tested before the resize, so an oversized entry allocates nothing. The comma
  // expression makes room before the read takes the buffer's address, and an empty member succeeds
  // without reading.
  const bool ok = file.GetSize(size) && size <= kMaxMemberSize &&
                  (bytes.resize(size), size == 0 || file.Read(bytes.data(), uint32_t(size), 1));
  file.Close();
  return ok;
}

void UVAnimation::SetTexture(HZTEXTURE handle) {
  texture = handle;
  // Zeroed first, so a missing texture or a zero dimension leaves a harmless 0 instead of a stale
  // value or a division by zero.
  inverseTextureWidth = inverseTextureHeight = 0.0f;
  const Z_Texture* t = handle ? Z_TextureManager::GetTexture(handle) : nullptr;
  if (t && t->width) inverseTextureWidth = 1.0f / float(t->width);
  if (t && t->height) inverseTextureHeight = 1.0f / float(t->height);
}

int32_t UVAnimation::GetTextureIndex() const {
  const Z_Texture* t = texture ? Z_TextureManager::GetTexture(texture) : nullptr;
  return t ? t->index : -1;
}

// Textures compare by handle and floats exactly. The archive index is left out, so equal
// animations from different members match; the inverse sizes are left out too, as they derive from
// the texture.
bool UVAnimation::Equals(const UVAnimation& o) const {
  return texture == o.texture && frameCount == o.frameCount && framesPerRow == o.framesPerRow &&
         frameTime == o.frameTime && frameTimeVariance == o.frameTimeVariance && originU == o.originU &&
         originV == o.originV && frameWidth == o.frameWidth && frameHeight == o.frameHeight &&
         scrollSpeedU == o.scrollSpeedU && scrollSpeedV == o.scrollSpeedV && scrollVarianceU == o.scrollVarianceU &&
         scrollVarianceV == o.scrollVarianceV && startMode == o.startMode && rotation == o.rotation &&
         playMode == o.playMode && flip == o.flip && wrapMode == o.wrapMode && orientationMode == o.orientationMode &&
         shape == o.shape && flag == o.flag && texelInset == o.texelInset;
}

void UVAnimation::WriteTriangle(float u, float v, bool secondHalf, float out[4][2]) const {
  const float w = frameWidth, h = frameHeight;
  // V grows downwards, so bottom corners take v + h. Shape 2 is a single triangle with its tip at
  // the middle of the top edge. Otherwise a frame is half a rectangle: the first half holds the
  // bottom-left corner, the second is the same triangle turned by 180 degrees. Slot 3 is not
  // written.
  if (shape == 2) {
    Put(out, 0, u, v + h);
    Put(out, 1, u + w, v + h);
    Put(out, 2, u + w * 0.5f, v);
  } else if (!secondHalf) {
    Put(out, 0, u, v + h);
    Put(out, 1, u + w, v + h);
    Put(out, 2, u, v);
  } else {
    Put(out, 0, u + w, v);
    Put(out, 1, u, v);
    Put(out, 2, u + w, v + h);
  }
}

void UVAnimation::WriteQuad(float u, float v, bool fixedTiles, float out[4][2], uint32_t rot, uint32_t fl) const {
  uint32_t slots[4];
  CornerSlots(rot, fl, slots);
  // In these modes the frame size is ignored. With fixed tiles the offset is ignored too, so each
  // frame gives the same coordinates; a scroll adds its offset to all four corners.
  if (wrapMode >= 1 && wrapMode <= 3) {
    for (int c = 0; c < 4; ++c)
      Put(out, slots[c], kTiles[wrapMode][c][0] + (fixedTiles ? 0.0f : u), kTiles[wrapMode][c][1] + (fixedTiles ? 0.0f : v));
    return;
  }
  const float w = frameWidth, h = frameHeight;
  Put(out, slots[kBL], u, v + h);
  Put(out, slots[kBR], u + w, v + h);
  Put(out, slots[kTL], u, v);
  Put(out, slots[kTR], u + w, v);
}

void UVAnimation::GetFrameUVs(uint32_t frame, float out[4][2], uint32_t rot, uint32_t fl) const {
  if (playMode == kScroll) return;
  const uint32_t n = framesPerRow ? framesPerRow : 1;
  // The inset leaves one texel between neighbouring frames: a frame width of 0.25 on a texture 256
  // texels wide steps by 0.25 + 1/256.
  const float stepU = frameWidth + (texelInset ? inverseTextureWidth : 0.0f);
  const float stepV = frameHeight + (texelInset ? inverseTextureHeight : 0.0f);
  const uint32_t column = frame % n;
  if (shape == 1) {
    // Each grid row holds two rows of triangles, first halves before second halves. With 4 frames
    // per row, frame 13 is in column 1, row 13 / 8 = 1, and is a second half since 13 % 8 = 5 is
    // at least 4. The 64-bit length keeps the doubling from overflowing to a zero divisor.
    const uint64_t rowLength = uint64_t(n) * 2;
    const float u = float(column) * stepU + originU;
    const float v = float(frame / rowLength) * stepV + originV;
    WriteTriangle(u, v, frame % rowLength >= n, out);
    return;
  }
  const float u = float(column) * stepU + originU;
  const float v = float(frame / n) * stepV + originV;
  if (shape == 2)
    WriteTriangle(u, v, false, out);
  else
    WriteQuad(u, v, true, out, rot, fl);
}

void UVAnimation::GetScrollUVs(float out[4][2], uint32_t rot, uint32_t fl, float u, float v) const {
  if (playMode != kScroll) return;
  // Rotation and flip act on quads only.
  if (IsTriangle())
    WriteTriangle(u, v, false, out);
  else
    WriteQuad(u, v, false, out, rot, fl);
}

void UVAnimation::ReleaseCached() {
  if (texture) Z_TextureManager::ReleaseTexture(texture);
  // Cleared so that a repeated call does not release the same use twice.
  texture = 0;
}
