#pragma once
#include <cstdint>

#include "foundation/Z_List.h"
#include "foundation/Z_String.h"
#include "render/TextureAnimationPlayer.h"
#include "render/UVAnimationPlayer.h"

class WaterSurface;
using HZTEXTURE = uint32_t;

// A water body of the world: a numbered area of the terrain whose cells carry
// its id in the high 16 bits of their cell value. The map's water section
// reads one record per body; the world builds its draw list from them (same
// record, ascending id) and answers the depth queries from surfaceHeight.
//
// The record holds handles, not objects: whoever holds the record in its list
// (the section's records, then the world's draw list) releases them. Copies
// share the handles.
struct WaterBody {
  uint32_t waterBodyId = 0;
  Z_String name;
  float surfaceHeight = 0;
  // The body's water surface, taken from the water-surface pool (none when
  // the file has no surface block).
  Z_List<WaterSurface>::Node* surfaceEntry = nullptr;
  WaterSurface* surface = nullptr;
  int32_t textureAnimationId = -1;
  uint32_t textureAnimation = 0;  // texture-animation cache handle
  TextureAnimationPlayer textureAnimationPlayer;
  int32_t uvAnimationId = -1;
  uint32_t uvAnimation = 0;  // UV-animation cache handle
  UVAnimationPlayer uvAnimationPlayer;
  HZTEXTURE bumpTexture = 0;
  uint32_t waterValueA = 0, waterValueB = 0;
  float opacity = 0.5f;
  uint32_t waterValueC = 0;
  uint8_t waterFlag = 1;
  // waterValueD .. waterValueL.
  uint32_t waterValues[9] = {};
  uint32_t waterValueM = 1, waterValueN = 1;
  // The quality mode the body's surface is set up for (0, 1 or 2).
  uint32_t drawMode = 0;
};
