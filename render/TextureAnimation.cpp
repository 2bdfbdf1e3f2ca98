/*
 * Reads a list of texture indices from an archive member and holds one texture handle per frame.
 * Handles are replaced through SetFrameCount and SetFrameTexture, which release the old ones
 * first, so a texture used by two frames is taken and released once for each. Handle 0 stands for
 * an empty frame.
 */
#include "render/TextureAnimation.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_FileHeader.h"
#include "render/UVAnimation.h"
#include "render/Z_TextureManager.h"

void TextureAnimation::Reset() {
  SetFrameCount(0);
  indices_.shrink_to_fit();
  textures_.shrink_to_fit();
  archiveIndex = -1;
  frameTime = 20;
  playMode = 1;
}

void TextureAnimation::SetFrameCount(uint32_t count) {
  // Releasing comes first because assign overwrites the handles.
  for (HZTEXTURE t : textures_)
    if (t) Z_TextureManager::ReleaseTexture(t);
  indices_.assign(count, 0xFFFFFFFFu);
  textures_.assign(count, 0);
  frameCount = count;
}

void TextureAnimation::SetFrameTexture(uint32_t frame, uint32_t textureIndex) {
  if (frame >= textures_.size()) return;
  if (textures_[frame]) Z_TextureManager::ReleaseTexture(textures_[frame]);
  indices_[frame] = textureIndex;
  textures_[frame] = Z_TextureManager::GetIndexedTexture(int32_t(textureIndex));
}

HZTEXTURE TextureAnimation::GetFrameTexture(uint32_t frame) const {
  return frame < textures_.size() ? textures_[frame] : 0;
}

bool TextureAnimation::Read(Z_ByteReader& in) {
  Z_FileHeader header;
  if (!header.ReadFrom(in) || !CheckFileHeader(header, Z_FileTag("TANM")) || header.version < 1.0f) return false;
  uint32_t count = 0, time = 0, mode = 0;
  if (!in.ReadU32(count) || !in.ReadU32(time) || !in.ReadU32(mode)) return false;
  // The count sizes two arrays: the indices it promises must be there first.
  if (!in.CanRead(count, 4)) {
    in.Fail();
    return false;
  }
  // Failures up to here leave the animation as it was; from here on the old frames are replaced.
  frameTime = time;
  playMode = mode;
  SetFrameCount(count);
  std::vector<uint32_t> indices(count);
  for (uint32_t& i : indices) in.ReadU32(i);
  for (uint32_t f = 0; f < count; ++f) SetFrameTexture(f, indices[f]);
  return in.Ok();
}

bool TextureAnimation::Load(uint32_t index, Z_Archive* archive) {
  std::vector<uint8_t> bytes;
  if (!UVAnimation::ReadMember(index, archive, bytes)) return false;
  Z_ByteReader in(bytes.data(), bytes.size());
  if (!Read(in)) return false;
  // Set only after a successful Read, so a failed Load keeps the earlier archiveIndex.
  archiveIndex = int32_t(index);
  return true;
}
