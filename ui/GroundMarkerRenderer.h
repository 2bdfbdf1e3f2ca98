#pragma once
#include <cstdint>

#include "ui/GroundMarkerUnitSource.h"

class Z_IndexBuffer;
class Z_VertexBuffer;
using HZVERTEXBUFFER = uint32_t;
using HZINDEXBUFFER = uint32_t;
using HZMATERIAL = uint32_t;

// The turning, fading squares on the ground under selected or highlighted
// units, friendly or hostile to the local player. Each battle frame
// CollectUnits writes them into two buffer sets (small and large markers)
// and Draw draws each set with one call and empties it. One global instance;
// main thread only.
class GroundMarkerRenderer {
 public:
  static constexpr uint32_t kSetCount = 2;
  static constexpr uint32_t kVertexCapacity = 1024;  // 256 markers of 4 vertices
  static constexpr uint32_t kIndexCapacity = 1536;   // and of 6 indices
  static constexpr uint32_t kVertexFormat = 0x142;
  // The UV animations per set: marker kind 1 friendly, kind 1 hostile, other
  // kinds friendly, other kinds hostile. A set is drawn with the texture of
  // its first animation; the four differ by their coordinates on it.
  static constexpr uint32_t kAnimationIndexes[kSetCount][4] = {{82, 86, 80, 84}, {83, 79, 81, 85}};

  struct BufferSet {
    HZVERTEXBUFFER vertexBuffer = 0;
    HZINDEXBUFFER indexBuffer = 0;
    uint16_t vertexCount = 0;
    uint16_t indexCount = 0;
  };

  static GroundMarkerRenderer& Global();
  // The game's units and world; none: no markers.
  static void SetUnitSource(GroundMarkerUnitSource* source);

  GroundMarkerRenderer() = default;
  ~GroundMarkerRenderer();
  GroundMarkerRenderer(const GroundMarkerRenderer&) = delete;
  GroundMarkerRenderer& operator=(const GroundMarkerRenderer&) = delete;

  // Shutdown, then the material, both buffer sets and the eight animations
  // (a missing animation only leaves its markers out). False when the
  // material or a buffer cannot be made.
  bool Init();
  void Shutdown();
  // Once per battle frame with the running game time: the rotation, then a
  // marker for every live unit that shows one.
  void CollectUnits(uint32_t gameTime);
  // Right after CollectUnits: one draw per set that holds markers; both sets
  // are empty afterwards.
  void Draw();

  // One marker into set 0 (small) or 1 (large); dropped when its animation is
  // missing, the set is full or a lock fails.
  void AddMarker(uint32_t set, int32_t kind, bool hostile, float x, float y, float z, float radius, float alpha);
  // The turn of the given game time: one full turn every 24 seconds.
  void SetRotation(uint32_t gameTime);

  BufferSet sets[kSetCount];
  uint32_t animations[kSetCount][4] = {};  // UV-animation cache handles, 0 none
  // Frame 0's four coordinate pairs of each animation, taken once at Init:
  // a cached animation does not change while it is held.
  float frameUVs[kSetCount][4][4][2] = {};
  float rotationCos = 0.0f, rotationSin = 0.0f;
  HZMATERIAL material = 0;

 private:
  struct Collection;
  // The markers of one run of live units.
  static void CollectRun(const GroundMarkerUnitSource::Unit* units, uint32_t count, void* context);
  // One marker's four vertices and six indices, under a lock of each buffer;
  // color is the packed vertex colour.
  void WriteMarker(Z_VertexBuffer* vb, Z_IndexBuffer* ib, uint32_t set, uint32_t column, float x, float y, float z,
                   float radius, uint32_t color);
  // A chunk of filtered units waiting for their heights (in the .cpp).
  struct PendingChunk;
  // One set's markers of a chunk: markers[0..count-1] are its packed words.
  void WriteMarkers(Z_VertexBuffer* vb, Z_IndexBuffer* ib, uint32_t set, const uint32_t* markers, uint32_t count,
                    const PendingChunk& chunk);

  // The sets' buffers, looked up once for a whole collection (each lookup
  // takes the buffer pools' lock); null outside CollectUnits.
  Z_VertexBuffer* collectingVertices_[kSetCount] = {};
  Z_IndexBuffer* collectingIndices_[kSetCount] = {};
};
