#pragma once
#include <cstdint>

#include "ui/UIBatchItem.h"

class Z_RenderContext;

// The interface's 2D drawing: widgets queue quads on one batch while they
// draw, and one flush per frame writes them into a dynamic vertex and index
// buffer and draws each run of items that share a texture and three render
// flags with one call, in queue order. (The screen stack and input routing
// of the interface join this class later.)
class UIManager {
 public:
  static constexpr uint32_t kBatchRecords = 512;
  static constexpr uint32_t kVertexCapacity = 2048;
  static constexpr uint32_t kIndexCapacity = 3072;
  // Pre-transformed position, colour, one texture coordinate pair.
  static constexpr uint32_t kVertexFormat = 0x144;

  // One draw: a texture, the alpha blend, alpha test and z-buffer flags and
  // the triangles from firstIndex on.
  struct BatchRecord {
    HZTEXTURE texture = 0;
    bool alphaBlend = false, alphaTest = false, zBuffer = false;
    uint32_t firstIndex = 0;
    uint32_t triangleCount = 0;
  };

  // The interface's render context over the seven archives (models,
  // skeletons, meshes, weights, textures, effects, materials), then the
  // buffers and the material (again after a release); false when one cannot
  // be made.
  static bool InitRendering(const uint32_t archives[7]);
  static void ReleaseRendering();
  // The item must stay alive until the next flush.
  static void QueueBatchItem(const UIBatchItem* item);
  // As QueueBatchItem for each of count items in turn, in one call.
  static void QueueBatchItems(const UIBatchItem* const* items, uint32_t count);
  // Writes the queued items and draws them; mapped moves every position from
  // the source rectangle onto the target rectangle. The queue is empty afterwards.
  static void FlushQuadBatch(bool mapped);
  static void DrawBatches();
  // {left, top, right, bottom} in pixels.
  static void SetMappedSourceRect(const int32_t rect[4]);
  static void SetMappedTargetRect(const int32_t rect[4]);

  // Scene widgets queue their models and effects here; its two generators
  // belong to the interface (nothing it draws is synchronised).
  static Z_RenderContext& RenderContext();
  // Draws and empties what the scene widgets queued on the render context
  // (for callers that cannot see the renderer's model headers).
  static void FlushRenderContext();

  static uint32_t QueuedItemCount();
  static uint32_t FreeBatchRecordCount();
};
