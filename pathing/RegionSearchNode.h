#pragma once
#include <cstdint>

#include "foundation/Z_Vector.h"

// A node of the region-graph search: a region entered at a point, across the
// border with a neighbour (kind 0) or through a piece of a connection set of
// walkable surfaces (kind 1). Kind 2 marks the two ends of a connection that
// the path follows as a plain link.
struct RegionSearchNode {
  static constexpr int32_t kBorder = 0;
  static constexpr int32_t kConnection = 1;
  static constexpr int32_t kLink = 2;

  RegionSearchNode* parent = nullptr;
  float h = 0.0f;
  float g = 0.0f;
  uint8_t neighbourEntry = 0;
  uint32_t regionId = 0xFFFF;
  Z_Vector point{0, 0, 0, 1};
  int32_t kind = kBorder;
  int32_t connectionKey = 0;
  int32_t neighbourIndex = 0;
  int32_t pieceIndex = 0;

  // The open list's links (the node sits in it while `open` is set).
  RegionSearchNode* prevOpen = nullptr;
  RegionSearchNode* nextOpen = nullptr;
  uint8_t open = 0;
};
