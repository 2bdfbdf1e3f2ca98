#pragma once
#include <cstdint>
#include <vector>

// Reference-counted UV animations by index: the frames of a texture strip
// (a rectangle of texture coordinates and a texture each) shown one after
// another. An animation is loaded on its first use through the loader the
// effects subsystem registers; handles are slot + 1, 0 is none.
class UVAnimationCache {
 public:
  struct Frame {
    float uStart = 0.0f, vStart = 0.0f, uEnd = 1.0f, vEnd = 1.0f;
    uint32_t texture = 0;
  };
  struct Animation {
    std::vector<Frame> frames;
    uint32_t frameTime = 0;  // milliseconds a frame
    bool looping = true;
  };
  using Loader = bool (*)(uint32_t index, Animation& out);

  static UVAnimationCache& Instance();

  void SetLoader(Loader loader) { loader_ = loader; }
  uint32_t Acquire(uint32_t index);
  void Release(uint32_t handle);
  const Animation* Get(uint32_t handle) const;
  int32_t GetUseCount(uint32_t handle) const;
  void Clear();

 private:
  struct Entry {
    uint32_t index = 0;
    int32_t uses = 0;
    Animation animation;
  };
  std::vector<Entry> entries_;
  Loader loader_ = nullptr;
};
