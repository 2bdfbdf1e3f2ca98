#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>

namespace platform {

// Where a vorbis stream's bytes come from: the reader's own read, seek, close
// and tell, as libvorbisfile calls them.
class VorbisSource {
 public:
  virtual ~VorbisSource() = default;
  virtual size_t SourceRead(void* dst, size_t size, size_t count) = 0;
  virtual int SourceSeek(int64_t offset, int whence) = 0;
  virtual int SourceClose() = 0;
  virtual long SourceTell() = 0;
};

// An Ogg Vorbis stream decoded through libvorbisfile.
class VorbisFile {
 public:
  // Results of Read besides byte counts.
  static constexpr long kHole = -3;  // a gap in the data: read on

  VorbisFile();
  ~VorbisFile();
  VorbisFile(const VorbisFile&) = delete;
  VorbisFile& operator=(const VorbisFile&) = delete;

  // Opens over the source; on success the first link's channels and rate are known.
  bool Open(VorbisSource* source);
  // Clears the decoder state (calls the source's close).
  void Clear();
  bool IsOpen() const { return open_; }
  int Channels() const { return channels_; }
  long Rate() const { return rate_; }

  // 16-bit signed little-endian PCM; bytes written, 0 at the end, below 0 on
  // a fault. channels/rate: those of the link the bytes came from.
  long Read(void* dst, int bytes, int& channels, long& rate);
  bool RawSeek(int64_t position);
  bool TimeSeek(double seconds);
  double TimeTotal();
  double TimeTell();

 private:
  struct State;
  std::unique_ptr<State> state_;
  bool open_ = false;
  int channels_ = 0;
  long rate_ = 0;
};

}  // namespace platform
