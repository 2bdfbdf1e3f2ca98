#pragma once
#include <cstdint>
#include <vector>

class Z_ByteReader;
class Z_ByteWriter;

// Block 15 of a saved game: the weather's slow state, the sky dome and the
// matte boxes around the view, in that order.
//
// Parse reads the three records into scratch no manager holds, checking
// counts against the bytes left and every value the subsystems cannot take;
// Restore puts the weather and the dome back at the battle loader's step for
// the block and hands the matte boxes to the box list (set up before it),
// in place of the boxes it held.
class SavedSceneryBlock {
 public:
  // The most boxes the list holds: boxes past it are read and dropped.
  static constexpr uint32_t kMatteBoxCount = 8;
  // One box on file: the active byte, the four floats (inset, bottom height,
  // top height, texture length) and the texture id.
  static constexpr uint64_t kMatteBoxBytes = 21;

  struct MatteBox {
    uint8_t active = 1;
    float inset = 0, bottom = 0, top = 0, length = 0;
    int32_t texture = -1;
  };

  // How the restore reaches the main thread, which the box list belongs to:
  // runs the call there and answers its result. The shell installs it;
  // without it the call runs on the restoring thread.
  struct Services {
    bool (*onMainThread)(bool (*call)()) = nullptr;
  };
  static Services services;

  static bool Write(Z_ByteWriter& out);
  static bool Parse(Z_ByteReader& in);
  static bool Restore();
  static void Discard();
  // The boxes the last parse kept, in list order (largest inset first).
  static const std::vector<MatteBox>& ParsedMatteBoxes();
};
