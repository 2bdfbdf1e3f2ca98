#pragma once
#include <cstdint>

#include "hud/MatteBox.h"

using HZMATERIAL = uint32_t;
using HZVERTEXBUFFER = uint32_t;

// Up to eight matte walls a mission script places around the playing field
// so that a filming camera never sees past the world's edge. The boxes stay
// sorted by inset, the outermost first (drawn first); no two share an
// inset. One static vertex buffer holds 10 vertices per box in list order.
// Init at battle start, Shutdown at unload. Main thread only.
class MatteBoxList {
 public:
  static constexpr uint32_t kMaxBoxes = 8;
  static constexpr uint32_t kVerticesPerBox = 10;
  static constexpr uint32_t kVertexFormat = 0x142;  // position, diffuse, one texture coordinate
  static constexpr uint32_t kStride = 24;

  // The world's width and height, which the shell installs; without it
  // the world is 0 x 0.
  struct Services {
    void (*worldSize)(float& width, float& height) = nullptr;
  };
  static Services services;

  // Creates the material (diffuse from the vertex colour), then Clear; false
  // when the material cannot be made.
  static bool Init();
  // Deletes the material and clears the list.
  static void Shutdown();
  // Every box gives its texture back and is reset; the buffer goes.
  static void Clear();
  // A visible box at its place by inset. Refused (false, nothing changed)
  // when eight exist, the texture index gives no texture, the texture length
  // is not above 0 or a box has the same inset. A buffer that cannot be
  // built takes the new box out again (the rest are rebuilt) and answers false.
  static bool Add(int32_t textureIndex, float textureLength, float inset, float topHeight, float bottomHeight);
  // The same rules for a box read back from a saved game, with its visible flag.
  static bool AddLoaded(const MatteBox& box);
  // A saved game's boxes in place of the list's: the old ones give their
  // textures back, each loaded box takes its own under AddLoaded's rules,
  // and the buffer is built once. A box refused, or a buffer that cannot be
  // built, leaves the list empty with every texture given back (false).
  static bool ReplaceWithLoaded(const MatteBox* boxes, uint32_t count);
  // World matrix identity, then each visible box's strip of 8 triangles
  // from its place in the buffer. Nothing without boxes.
  static void Draw();

  // Around a saved game's load: the boxes give their textures back, and take
  // them again by index (a box whose texture is gone keeps none).
  static void ReleaseTextures();
  static void ReacquireTextures();

  static uint32_t Count() { return count_; }
  static const MatteBox& Box(uint32_t i) { return boxes_[i < kMaxBoxes ? i : 0]; }
  static HZVERTEXBUFFER VertexBuffer() { return vertexBuffer_; }
  static HZMATERIAL Material() { return material_; }

  // The 10 vertices of one box (x, y, z, u, v each) for a world of W x H.
  static void BoxVertices(const MatteBox& box, float worldWidth, float worldHeight, float out[kVerticesPerBox][5]);

 private:
  static bool Insert(const MatteBox& box);
  // The box in its place by inset, the buffer not rebuilt; false (nothing
  // changed) when the list is full, the box has no texture or its inset is taken.
  static bool Place(const MatteBox& box, uint32_t& at);
  // A loaded box's values as AddLoaded accepts them, its texture taken; 0
  // when refused.
  static HZTEXTURE LoadedTexture(const MatteBox& box);
  static bool RebuildVertexBuffer();
  static void ReleaseBuffer();

  static MatteBox boxes_[kMaxBoxes];
  static uint32_t count_;
  static HZMATERIAL material_;
  static HZVERTEXBUFFER vertexBuffer_;
};
