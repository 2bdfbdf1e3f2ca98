#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/VorbisFile.h"

class Z_Archive;
class Z_File;

// Plays Ogg Vorbis sounds, whole in memory or as an archive entry, as 16-bit
// signed little-endian PCM at the first link's channels and rate. The reader
// is the byte source vorbisfile reads through; its seeks refuse positions
// outside the sound.
class OggReader : private platform::VorbisSource {
 public:
  OggReader();
  ~OggReader() override;
  OggReader(const OggReader&) = delete;
  OggReader& operator=(const OggReader&) = delete;

  bool OpenMemory(const void* memory, uint32_t size);
  bool OpenEntry(int32_t entry, Z_Archive* archive);
  void Close();

  // n in: bytes wanted; out: bytes delivered. True when the sound has ended:
  // at its end, on damaged data (a hole is skipped), or where a later link
  // changes the channels or the rate. Any n above 0 gives bytes until the end,
  // even one smaller than a frame.
  bool Read(void* dst, uint32_t& n);
  void Rewind();
  // Moves to seconds; the byte offset reported is 0.
  uint32_t Seek(float seconds);
  float GetLength();
  // The decoding position in seconds.
  float GetTime();

  // Sets the channel, rate and 16-bit bits of kind when the sound opens.
  static bool ProbeMemory(uint32_t& kind, const void* memory, uint32_t size);
  static bool ProbeEntry(uint32_t& kind, int32_t entry, Z_Archive* archive);

  bool IsOpen() const { return mode_ != kClosed; }
  int Channels() const { return vorbis_.Channels(); }
  long Rate() const { return vorbis_.Rate(); }

 private:
  enum Mode : int32_t { kClosed = -1, kMemory = 0, kEntry = 1 };

  size_t SourceRead(void* dst, size_t size, size_t count) override;
  int SourceSeek(int64_t offset, int whence) override;
  int SourceClose() override;
  long SourceTell() override;
  static void AddKindBits(uint32_t& kind, const OggReader& r);

  Mode mode_ = kClosed;
  std::unique_ptr<Z_File> file_;
  const uint8_t* memory_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;  // memory mode
  bool linkChanged_ = false;
  // One decoded frame (at most 255 channels of 16 bits) that a read smaller
  // than a frame took only the start of.
  uint8_t stash_[512] = {};
  uint16_t stashAt_ = 0, stashEnd_ = 0;
  platform::VorbisFile vorbis_;
};
