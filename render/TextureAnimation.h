#pragma once
#include <cstdint>
#include <vector>

class Z_Archive;
class Z_ByteReader;
using HZTEXTURE = uint32_t;

// Flips between whole textures of the texture archive, one per frame: a
// "TANM" file of the texture-animation archive. Owns one use of every frame
// texture it holds.
class TextureAnimation {
 public:
  TextureAnimation() = default;
  ~TextureAnimation() { Reset(); }
  TextureAnimation(const TextureAnimation&) = delete;
  TextureAnimation& operator=(const TextureAnimation&) = delete;

  // Releases every frame texture and returns to the empty state.
  void Reset();
  // The caches' last release: Reset gives the textures back.
  void ReleaseCached() {}
  bool Read(Z_ByteReader& in);
  bool Load(uint32_t index, Z_Archive* archive);
  // Releases the previous textures; every index -1 and every handle empty.
  void SetFrameCount(uint32_t count);
  // Releases the frame's texture and takes the one at textureIndex; a frame
  // out of range is ignored.
  void SetFrameTexture(uint32_t frame, uint32_t textureIndex);
  HZTEXTURE GetFrameTexture(uint32_t frame) const;
  uint32_t GetFrameIndex(uint32_t frame) const { return frame < indices_.size() ? indices_[frame] : 0xFFFFFFFFu; }

  int32_t archiveIndex = -1;
  uint32_t frameCount = 0;
  uint32_t frameTime = 20;
  uint32_t playMode = 1;

 private:
  std::vector<uint32_t> indices_;
  std::vector<HZTEXTURE> textures_;
};
