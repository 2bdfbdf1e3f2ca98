#pragma once
#include <cstdint>
#include <vector>

// A texture-coordinate animation: a sequence of rectangles of a texture,
// each shown for the same time. The effects loader fills these; until it
// exists they are registered in code (UVAnimationCache::Register).
struct UVAnimation {
  struct Frame {
    float uStart = 0.0f, vStart = 0.0f, uEnd = 1.0f, vEnd = 1.0f;
  };
  std::vector<Frame> frames;
  uint32_t frameMs = 100;
  uint32_t texture = 0;  // texture handle, 0 for none
  bool looping = true;
};
