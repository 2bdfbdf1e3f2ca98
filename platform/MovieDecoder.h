#pragma once
#include <cstdint>
#include <memory>

namespace platform {

// Decodes one movie, frame by frame, from a byte range: a range of a file on
// disk (a movie entry stored in an archive) or of memory. Reads never leave
// the range, so a damaged movie cannot read on into whatever follows it.
//
// Pictures are converted on request into the row layout of a texture format
// (20 R8G8B8, 21 A8R8G8B8, 22 X8R8G8B8, 23 R5G6B5, 24 X1R5G5B5, 25 A1R5G5B5,
// 26 A4R4G4B4). Sound is resampled to 44100 Hz 16-bit stereo and queued as it
// is met in the file, for the caller to take.
//
// Any container and codec the system's FFmpeg reads will do. One thread.
class MovieDecoder {
 public:
  enum class Result : uint8_t { Frame, End, Error };

  // Larger pictures are refused before anything is allocated for them.
  static constexpr uint32_t kMaxSide = 16384;
  // Sound queued beyond this many sample frames (ten seconds) is dropped.
  static constexpr uint32_t kMaxQueuedSound = 441000;

  MovieDecoder();
  ~MovieDecoder();
  MovieDecoder(const MovieDecoder&) = delete;
  MovieDecoder& operator=(const MovieDecoder&) = delete;

  // Opens the movie in [offset, offset + size) of the file at path; false when
  // the file cannot be read or the bytes are no movie with a picture stream.
  bool OpenFileRange(const char* path, uint64_t offset, uint64_t size);
  // Opens a movie held in memory, which must outlive the decoder's use of it.
  bool OpenMemory(const uint8_t* data, uint64_t size);
  void Close();
  bool IsOpen() const;

  uint32_t Width() const;
  uint32_t Height() const;
  // The decoded pictures carry alpha.
  bool HasAlpha() const;
  bool HasSound() const;
  // The picture count the container states; -1 when it does not know.
  int64_t FrameCount() const;
  // Milliseconds one picture shows for, from the stream's frame rate (66 when unknown).
  uint32_t FrameDurationMs() const;

  // Decodes the next picture. timeMs is its presentation time from the start
  // of the movie, or -1 when the file gives none. End when the movie is done;
  // Error for a decoding failure (the movie cannot go on).
  Result DecodeFrame(int64_t& timeMs);
  // A picture has been decoded and can be copied.
  bool HasFrame() const;
  // Converts the last picture into rows of the given texture format: rows
  // rows of pitch bytes (the picture's rows first, any further rows are left
  // as they are). False for an unknown format or a target too small.
  bool CopyFrame(uint32_t format, uint8_t* bits, uint32_t pitch, uint32_t rows) const;

  // Sound decoded so far, in sample frames of two 16-bit samples.
  uint32_t QueuedSoundFrames() const;
  // Takes up to frames sample frames from the front of the queue into out.
  uint32_t TakeSound(int16_t* out, uint32_t frames);

  // Bytes per pixel of a texture format this decoder writes; 0 for others.
  static uint32_t BytesPerPixel(uint32_t format);

 private:
  struct State;
  bool OpenSource();
  std::unique_ptr<State> s_;
};

}  // namespace platform
