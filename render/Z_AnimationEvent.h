#pragma once
#include <cstdint>

class Z_ByteReader;

// One animation event of a model definition's animation: a command of the
// animation-event executor fired when playback passes its time. In model
// definitions the two parameters are the byte count and the offset of the
// command's bytes in the definition's byte pool.
class Z_AnimationEvent {
 public:
  using PostLoadHook = void (*)(Z_AnimationEvent& event);

  Z_AnimationEvent() = default;

  // The stored form, 22 bytes: u32 (ignored), i32 command, f32 time,
  // u32 parameter1, u32 parameter2, u8 flag1, u8 flag2. Any short read fails.
  // After a successful read the registered hook sees the record.
  bool Read(Z_ByteReader& r);

  // Whether the event's time lies in the window one animation step covered
  // (ends included). A step that passed the end of a looping animation
  // (wrapped) covers both ends of the cycle.
  bool IsInWindow(float from, float to, bool reverse, bool wrapped) const;

  // The process-wide hook run after every read (null: none).
  static void SetPostLoadHook(PostLoadHook hook);
  static PostLoadHook GetPostLoadHook();

  int32_t command = -1;
  float time = 0.0f;
  uint32_t parameter1 = 0;
  uint32_t parameter2 = 0;
  uint8_t flag1 = 1;
  uint8_t flag2 = 1;
};
