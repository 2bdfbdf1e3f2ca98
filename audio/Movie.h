#pragma once
#include <cstdint>
#include <memory>
#include <vector>

namespace platform {
class MovieDecoder;
class SndBuffer;
class SndDevice;
}  // namespace platform

using HZTEXTURE = uint32_t;

// One movie of the movie archive, decoded frame by frame when each frame is
// due: into a dynamic texture that the interface draws (target 0), or onto
// the screen (target 1), with its sound on a looping buffer of the sound
// device. Taken from and given back to MoviePlayer's pool. Main thread only.
class Movie {
 public:
  static constexpr int32_t kTargetTexture = 0;
  static constexpr int32_t kTargetBackBuffer = 1;
  // A frame due this long after the one before it ends the movie.
  static constexpr int64_t kLongestFrameGapMs = 10000;
  // The sound buffer's length (one second), and how far ahead of its play
  // cursor it is kept written, with silence where no sound is decoded yet.
  static constexpr uint32_t kSoundBufferBytes = 44100 * 4;
  static constexpr uint32_t kSoundMinimumAheadBytes = 44100 * 4 / 10;

  Movie();
  ~Movie();
  Movie(const Movie&) = delete;
  Movie& operator=(const Movie&) = delete;

  // Opens entry `entry` of the registered archive `archive` (a stored entry:
  // packed ones are refused). alpha asks for the picture's alpha where the
  // movie has one; target is kTargetTexture or kTargetBackBuffer.
  bool Open(int32_t entry, uint32_t archive, bool alpha, int32_t target);
  // Once a frame: shows the next frame when it is due. False once the movie
  // has ended (the step that shows its last frame answers false) or cannot
  // go on, and without an open movie.
  bool Step();
  void Close();
  // Copies the frame on show into the texture again (after a device reset).
  bool Refresh();
  // Draws a back-buffer movie's frame at its place on the screen.
  void DrawToScreen();

  bool IsOpen() const { return decoder_ != nullptr; }
  uint32_t width = 0, height = 0;
  // The picture's corners in the texture: (0, v), (u, v), (0, 0), (u, 0).
  float u = 1.0f, v = 1.0f;
  uint32_t format = 0;        // texture format in use
  int32_t surfaceType = -1;   // -1 while closed
  int32_t target = -1;
  bool alpha = false;
  HZTEXTURE texture = 0;
  // Frames shown so far.
  uint32_t framesShown = 0;

  // The clock the wait test reads (milliseconds); tests inject their own.
  using ClockFn = uint32_t (*)();
  static ClockFn clock;

 private:
  bool Setup(int32_t target);
  bool DecodeNext();
  bool Show();
  bool CopyFrame();
  void CreateSound();
  void FeedSound();
  // Writes silence over bytes of the sound buffer from offset on.
  void ClearSound(uint32_t offset, uint32_t bytes);

  std::unique_ptr<platform::MovieDecoder> decoder_;
  std::vector<uint8_t> shown_;  // the frame on show, in the texture's layout
  uint32_t shownPitch_ = 0;
  bool pending_ = false;        // a decoded frame waits to be shown
  int64_t pendingTime_ = 0;     // its time from the first frame
  int64_t firstPts_ = -1;
  int64_t lastTime_ = -1;
  uint32_t startClock_ = 0;
  bool started_ = false;
  int64_t frameCount_ = -1;
  platform::SndBuffer* sound_ = nullptr;
  platform::SndDevice* soundDevice_ = nullptr;
  uint32_t soundWrite_ = 0;
  uint64_t soundAhead_ = 0;  // bytes written minus bytes played, as last measured
  uint32_t lastPlay_ = 0;
  uint32_t lastFeedClock_ = 0;  // when lastPlay_ was read
  bool feedClockValid_ = false;  // the buffer has played since lastFeedClock_
};
