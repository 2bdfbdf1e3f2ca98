#pragma once
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/MsAdpcmDecoder.h"
#include "platform/SndTypes.h"

class Z_Archive;
class Z_File;

// Reads RIFF WAVE sounds, whole in memory or as an archive entry. PCM (format
// tag 1) is copied as it stands; MS-ADPCM (tag 2) is decoded block by block to
// 16-bit PCM at the file's own rate and channels. Any other tag is refused.
//
// The chunk walk trusts no size: it stops at the smaller of the RIFF end and
// the bytes that exist, and "data" is cut to the bytes that exist. Formats that
// the lengths and positions would divide by zero with are refused at open.
class WavReader {
 public:
  // Decoded bytes of one read at most; the scratch the decoder works in.
  static constexpr uint32_t kDecodedScratchBytes = 32768;

  WavReader();
  ~WavReader();
  WavReader(const WavReader&) = delete;
  WavReader& operator=(const WavReader&) = delete;

  // output: the buffer's PCM format; ADPCM decodes only when it is given and is
  // 16-bit at the file's channels and rate (no other conversion exists), else
  // reads produce nothing. probeOnly leaves the decoder unset.
  bool OpenMemory(const void* memory, uint32_t size, const platform::SndFormat* output, bool probeOnly);
  bool OpenEntry(int32_t entry, Z_Archive* archive, const platform::SndFormat* output, bool probeOnly);
  void Close();

  // n in: bytes wanted; out: bytes delivered. True when the data has ended.
  // A read of at least one frame always delivers bytes or reports the end:
  // an ADPCM block wider than the read is handed out over several reads.
  bool Read(void* dst, uint32_t& n);
  // PCM from memory is read in place: data points at the n bytes delivered, with
  // Read's rule for n and the end. Only when CanView.
  bool CanView() const { return mode_ == kMemory && !compressed_; }
  bool ReadView(const uint8_t*& data, uint32_t& n);
  void Rewind();
  // Moves to seconds (clamped to the data) on a whole block; answers the
  // decoded byte offset reached.
  uint32_t Seek(float seconds);
  // Seconds at bytes played; looping wraps at the data's length.
  float TimeAt(uint64_t bytesPlayed, bool loop) const;
  float GetLength() const { return length_; }

  // Sets the channel, rate and sample-size bits of kind when the sound opens.
  static bool ProbeMemory(uint32_t& kind, const void* memory, uint32_t size);
  static bool ProbeEntry(uint32_t& kind, int32_t entry, Z_Archive* archive);

  bool IsOpen() const { return mode_ != kClosed; }
  uint16_t FormatTag() const { return tag_; }
  uint16_t Channels() const { return channels_; }
  uint32_t SamplesPerSecond() const { return rate_; }
  uint16_t BitsPerSample() const { return bits_; }
  uint64_t DataSize() const { return dataSize_; }

 private:
  enum Mode : int32_t { kClosed = -1, kMemory = 0, kEntry = 1 };

  bool Walk();
  bool SetUpFormat(const platform::SndFormat* output, bool probeOnly);
  bool ReadAt(uint64_t offset, void* dst, uint64_t bytes);
  // The ADPCM halves of Read: whole blocks that fit the room left, and the
  // frames of one block that an earlier read (or this one) could not take
  // whole. Each moves written on and answers whether the data has ended.
  bool DecodeWhole(uint8_t* out, uint32_t n, uint32_t& written);
  bool DecodePart(uint8_t* out, uint32_t n, uint32_t& written);
  // Cuts stored bytes at the end of the data; true when that is reached.
  bool ClipToData(uint64_t& stored) const;
  static void AddKindBits(uint32_t& kind, const WavReader& r);

  Mode mode_ = kClosed;
  std::unique_ptr<Z_File> file_;
  const uint8_t* memory_ = nullptr;
  uint64_t size_ = 0;      // bytes that exist
  uint64_t riffEnd_ = 0;   // RIFF size + 8
  uint64_t pos_ = 0;       // absolute read position
  std::vector<uint8_t> format_;  // the "fmt " chunk as stored
  uint16_t tag_ = 0, channels_ = 0, blockAlign_ = 0, bits_ = 0;
  uint32_t rate_ = 0, averageBytes_ = 0;
  uint32_t factSamples_ = 0;
  bool haveData_ = false;
  uint64_t dataOffset_ = 0, dataSize_ = 0;
  uint64_t decodedSize_ = 0, produced_ = 0;
  uint32_t partDone_ = 0;  // decoded bytes of the block at pos_ already handed out
  float length_ = 0.0f;
  float ratio_ = 1.0f;
  bool compressed_ = false;
  bool decoderReady_ = false;
  platform::MsAdpcmDecoder adpcm_;
};
