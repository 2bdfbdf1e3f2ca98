#pragma once
#include <cstdint>

#include "pathing/GridCell.h"

// A node of the grid search: one per pathing cell, plus the copies in the
// neighbour buffer. Kind 1 is an ordinary neighbour, 0 a cell reached
// through a connection set.
struct GridSearchNode {
  GridCell cell;
  // A node counts as untouched unless it carries the search's stamp.
  uint32_t stamp = 0;
  GridSearchNode* parent = nullptr;
  float h = 0.0f;
  float g = 0.0f;
  uint8_t kind = 0;
  // The open list's marks (queued, first of its run); see GridOpenList.
  uint8_t openState = 0;
  // A neighbour's exposure cost as the expansion found it (0 without one),
  // so its step cost does not ask again; it fills the padding here.
  float exposure = 0.0f;
  // The open list is threaded through the nodes (no allocation per search).
  GridSearchNode* openNext = nullptr;
  GridSearchNode* openPrev = nullptr;
};
