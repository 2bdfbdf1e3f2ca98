#pragma once
#include <cstdint>

namespace platform {
class SndDevice;
}
class Movie;

// The pool of 32 movies and the texture formats movies are decoded into.
class MoviePlayer {
 public:
  static constexpr uint32_t kPoolSize = 32;

  // One row of the format table: texture format, surface type, alpha.
  struct FormatRow {
    uint32_t format;
    int32_t surfaceType;
    bool alpha;
  };
  static constexpr uint32_t kFormatRows = 7;
  static const FormatRow kFormats[kFormatRows];

  // Makes the pool and picks the opaque format (the first row without alpha
  // that the device takes as a texture; false when none) and the alpha format
  // (the first supported row with alpha, or none).
  static bool Init();
  // The device movie sound plays on; null plays movies silent.
  static void SetSoundSystem(platform::SndDevice* device);
  static platform::SndDevice* SoundSystem();
  // Closes every open movie and destroys the pool.
  static void Shutdown();

  // A movie from the free list, or null.
  static Movie* Take();
  static void Give(Movie* movie);
  // Copies the frame on show of every open texture movie into its texture again.
  static void RefreshAll();

  static bool IsInitialised();
  static uint32_t ActiveCount();
  // The formats Init picked; surface type -1 while none.
  static uint32_t OpaqueFormat();
  static int32_t OpaqueSurfaceType();
  static uint32_t AlphaFormat();
  static int32_t AlphaSurfaceType();
};
