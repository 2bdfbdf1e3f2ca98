#pragma once
#include <cstdint>
#include <vector>

class Z_Archive;
class Z_ByteReader;
using HZTEXTURE = uint32_t;

// Texture-coordinate animation over one texture: a grid of frames played in
// one of the frame modes, or a continuous scroll. Read from a "UVAD" stream:
// a whole member of the UV-animation archive, or embedded in an effect file.
// Slots of the coordinate pairs: 0 bottom-left, 1 bottom-right, 2 top-left,
// 3 top-right in the unrotated order; triangles use the first three.
class UVAnimation {
 public:
  enum PlayMode : uint32_t { kOnce = 0, kLoop = 1, kPingPong = 2, kOnceBackwards = 3, kLoopBackwards = 4, kScroll = 5 };
  static constexpr uint32_t kBodySize1 = 80;
  static constexpr uint32_t kBodySize2 = 84;

  UVAnimation() { Reset(); }

  // The defaults; the texture is forgotten, not released.
  void Reset();
  // One stream at the reader's position. False on a short read, a wrong
  // magic or tag, or a version below 1.0; a version of 1.0 or more other than
  // 1.0, 2.0 and 3.0 reads only the header and succeeds. On success the named
  // texture is taken from the texture manager (one use, released by the owner).
  bool Read(Z_ByteReader& in);
  // Reads member `index` of the archive; the index is kept on success.
  bool Load(uint32_t index, Z_Archive* archive);
  // The bytes of one archive member (both animation files are small).
  static bool ReadMember(uint32_t index, Z_Archive* archive, std::vector<uint8_t>& bytes);
  // Releases the texture (the caches call it at an animation's last use).
  void ReleaseCached();
  // Forgets the texture and takes one over its size in texels.
  void SetTexture(HZTEXTURE handle);
  // The texture's entry in the texture archive, -1 without texture.
  int32_t GetTextureIndex() const;
  // Every field from the texture to the texel inset equal.
  bool Equals(const UVAnimation& other) const;
  // A frame's coordinates in out[4][2]; nothing in scroll mode.
  void GetFrameUVs(uint32_t frame, float out[4][2], uint32_t rotation, uint32_t flip) const;
  // The scroll coordinates at offset (u, v); only in scroll mode.
  void GetScrollUVs(float out[4][2], uint32_t rotation, uint32_t flip, float u, float v) const;
  // The frame count as the players count frames: at least one.
  uint32_t FrameCountAtLeastOne() const { return frameCount ? frameCount : 1; }
  bool IsTriangle() const { return shape == 1 || shape == 2; }

  int32_t archiveIndex;
  HZTEXTURE texture;
  uint32_t frameCount;
  uint32_t framesPerRow;
  uint32_t frameTime;
  uint32_t frameTimeVariance;
  float originU, originV;
  float frameWidth, frameHeight;
  float scrollSpeedU, scrollSpeedV;
  float scrollVarianceU, scrollVarianceV;
  uint32_t startMode;
  uint32_t rotation;
  uint32_t playMode;
  uint32_t flip;
  uint32_t wrapMode;
  uint32_t orientationMode;
  uint32_t shape;
  uint8_t flag;
  uint8_t texelInset;
  float inverseTextureWidth, inverseTextureHeight;

 private:
  void WriteTriangle(float u, float v, bool secondHalf, float out[4][2]) const;
  void WriteQuad(float u, float v, bool fixedTiles, float out[4][2], uint32_t rotation, uint32_t flip) const;
};
