#pragma once
// A textured box around the eye: one of the two ways the sky is drawn behind
// the battlefield. One static instance survives from battle to battle.
#include <cstdint>

using HZMATERIAL = uint32_t;
using HZTEXTURE = uint32_t;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;

class SkyBox {
 public:
  // Faces in order +y, +x, -y, -x, top, bottom.
  static constexpr int kFaces = 6;
  static constexpr uint32_t kVertexFormat = 0x142;  // position, diffuse, one texture pair
  static constexpr uint32_t kStride = 24;
  static constexpr uint32_t kVertexRoom = 36, kVertexCount = 24, kIndexCount = 36;
  static constexpr int32_t kDefaultTexture = 877;

  static SkyBox& Instance();

  // Frees, then makes the material and buffers, gives every face the default
  // texture and fills the geometry. Leaves the enabled flag as Free left it.
  void Create();
  // Deletes the material and buffers and gives back the face textures.
  void Free();
  // Creates the box first when turning it on before it exists.
  void SetEnabled(bool on);
  // Drawn around the current eye when enabled.
  void Draw();
  // Every face the same texture index; -1 for none.
  void SetTexture(int32_t index);
  // The four sides, the top and the bottom.
  void SetTextures(int32_t sides, int32_t top, int32_t bottom);
  void SetFaceTextures(int32_t posY, int32_t posX, int32_t negY, int32_t negX, int32_t top, int32_t bottom);
  // A texture with no index: borrowed, never given back by the box.
  void SetFaceHandle(int face, HZTEXTURE texture);
  // Refills both buffers from the half size and the colour.
  void RebuildGeometry();

  bool IsCreated() const { return created_ != 0; }
  bool IsEnabled() const { return enabled_ != 0; }
  void SetEnabledFlag(bool on) { enabled_ = on ? 1 : 0; }
  float HalfSize() const { return halfSize_; }
  uint32_t Color() const { return color_; }
  void SetColorValue(uint32_t argb) { color_ = argb; }
  HZMATERIAL Material() const { return material_; }
  HZVERTEXBUFFER VertexBuffer() const { return vertexBuffer_; }
  HZINDEXBUFFER IndexBuffer() const { return indexBuffer_; }
  HZTEXTURE FaceTexture(int face) const { return faceTextures_[face]; }
  int32_t FaceIndex(int face) const { return faceIndices_[face]; }

 private:
  SkyBox();
  void ReleaseFaceTextures();
  // Gives face k the index and, when it is not -1, one use of its texture.
  // False when the texture could not be had.
  bool AcquireFace(int face, int32_t index);

  uint8_t created_ = 0;
  uint8_t enabled_ = 0;
  float halfSize_ = 1.0f;
  uint32_t color_ = 0xFFFFFFFFu;
  HZMATERIAL material_ = 0;
  HZTEXTURE faceTextures_[kFaces] = {};
  int32_t faceIndices_[kFaces] = {-1, -1, -1, -1, -1, -1};
  HZVERTEXBUFFER vertexBuffer_ = 0;
  HZINDEXBUFFER indexBuffer_ = 0;
};
