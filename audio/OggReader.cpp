/*
 * Decodes Ogg Vorbis to 16-bit PCM by handing itself to vorbisfile as the byte source, over a
 * memory block or an archive entry. An open sets the mode and size first, because vorbisfile then
 * reads the headers through the Source methods, which depend on both. Read keeps decoding until
 * the caller's buffer is full or the sound ends, and carries the rest of a split frame over to the
 * next call. Rewind and Seek drop that rest and lift the stop set by a link in another format.
 */
#include "audio/OggReader.h"

#include <algorithm>
#include <cstring>

#include "audio/SoundBuffer.h"
#include "foundation/Z_File.h"

OggReader::OggReader() = default;
OggReader::~OggReader() { Close(); }

// Clear comes first, as vorbisfile may still call the source, which needs the mode and the file.
// Each open starts with this and a failed one ends with it, so no half-open state remains.
void OggReader::Close() {
  vorbis_.Clear();
  if (file_ && file_->IsOpen()) file_->Close();
  file_.reset();
  mode_ = kClosed;
  memory_ = nullptr;
  size_ = pos_ = 0;
  linkChanged_ = false;
  stashAt_ = stashEnd_ = 0;
}

bool OggReader::OpenMemory(const void* memory, uint32_t size) {
  Close();
  if (memory == nullptr) return false;
  mode_ = kMemory;
  // The bytes are not copied: the block has to stay in place until Close.
  memory_ = static_cast<const uint8_t*>(memory);
  size_ = size;
  if (!vorbis_.Open(this)) {
    Close();
    return false;
  }
  return true;
}

bool OggReader::OpenEntry(int32_t entry, Z_Archive* archive) {
  Close();
  file_ = std::make_unique<Z_File>();
  if (!file_->OpenArchiveEntry(entry, archive) || !file_->GetSize(size_)) {
    Close();
    return false;
  }
  mode_ = kEntry;
  if (!vorbis_.Open(this)) {
    Close();
    return false;
  }
  return true;
}

// Follows fread: the result counts whole items, and a request past the end is cut short. With 10
// bytes left, 32 items of size 1 return 10. In entry mode the position is the file's own, and pos_
// is not used.
size_t OggReader::SourceRead(void* dst, size_t size, size_t count) {
  if (size == 0 || count == 0) return 0;
  uint64_t want = static_cast<uint64_t>(size) * count;
  if (mode_ == kMemory) {
    if (pos_ >= size_) return 0;
    if (want > size_ - pos_) want = size_ - pos_;
    std::memcpy(dst, memory_ + pos_, want);
    pos_ += want;
    return want / size;
  }
  if (mode_ != kEntry || !file_) return 0;
  uint64_t at = 0;
  if (!file_->Tell(at) || at >= size_) return 0;
  if (want > size_ - at) want = size_ - at;
  if (want > 0x7FFFFFFFu) want = 0x7FFFFFFFu;
  if (!file_->Read(dst, static_cast<uint32_t>(want), 1)) return 0;
  return want / size;
}

int OggReader::SourceSeek(int64_t offset, int whence) {
  if (mode_ == kClosed) return -1;
  uint64_t current = pos_;
  if (mode_ == kEntry && (!file_ || !file_->Tell(current))) return -1;
  // whence is as in fseek: 0 from the start, 1 from the current position, 2 from the end. In a
  // sound of 1000 bytes, -100 from the end gives 900, and 0 from the end gives 1000, which is
  // allowed, as that is how a size is measured. The sum is tested for overflow before it is
  // formed.
  int64_t base = 0;
  if (whence == 1) base = static_cast<int64_t>(current);
  if (whence == 2) base = static_cast<int64_t>(size_);
  if (whence < 0 || whence > 2) offset = 0;
  // Positions outside the sound are refused: a later read would run past it.
  if ((offset > 0 && base > INT64_MAX - offset) || base + offset < 0 ||
      static_cast<uint64_t>(base + offset) > size_) {
    return -1;
  }
  const int64_t target = base + offset;
  if (mode_ == kMemory) {
    pos_ = static_cast<uint64_t>(target);
    return 0;
  }
  return file_->Seek(target) ? 0 : -1;
}

int OggReader::SourceClose() {
  // The reader closes its own file in Close, after vorbisfile is done with it.
  return mode_ == kClosed ? -1 : 0;
}

long OggReader::SourceTell() {
  if (mode_ == kMemory) return static_cast<long>(pos_);
  uint64_t at = 0;
  if (mode_ == kEntry && file_ && file_->Tell(at)) return static_cast<long>(at);
  return -1;
}

bool OggReader::Read(void* dst, uint32_t& n) {
  if (n == 0) return false;
  // Once a link in another format was met, later reads deliver nothing until Rewind or Seek.
  if (mode_ == kClosed || linkChanged_) {
    n = 0;
    return true;
  }
  uint8_t* out = static_cast<uint8_t*>(dst);
  uint32_t got = 0;
  // The rest of a frame an earlier read could take only part of.
  if (stashAt_ < stashEnd_) {
    const uint32_t c = std::min<uint32_t>(n, stashEnd_ - stashAt_);
    std::memcpy(out, stash_ + stashAt_, c);
    stashAt_ = static_cast<uint16_t>(stashAt_ + c);
    got = c;
  }
  bool ended = false;
  uint32_t holes = 0;
  // Stereo has frames of 4 bytes. A request for 6 decodes 4 straight into dst, then a whole frame
  // into the stash, of which 2 bytes fill the request and 2 begin the next read.
  const uint32_t frame = static_cast<uint32_t>(vorbis_.Channels()) * 2u;
  while (got < n) {
    int channels = 0;
    long rate = 0;
    const uint32_t want = n - got;
    // vorbisfile answers a request below one frame as if the sound had ended:
    // such a request decodes a whole frame aside and hands out its start.
    const bool part = want < frame;
    uint8_t* to = part ? stash_ : out + got;
    const uint32_t ask = part ? frame : std::min<uint32_t>(want, 0x7FFFFFFFu);
    const long r = vorbis_.Read(to, static_cast<int>(ask), channels, rate);
    // A gap in the data: read on, though not forever on data that is all gaps.
    if (r == platform::VorbisFile::kHole && ++holes < 1024) continue;
    if (r <= 0) {
      ended = true;
      break;
    }
    if (channels != vorbis_.Channels() || rate != vorbis_.Rate()) {
      // The buffer plays the first link's format: a link in another one ends the sound.
      linkChanged_ = true;
      ended = true;
      break;
    }
    if (part) {
      const uint32_t c = std::min<uint32_t>(want, static_cast<uint32_t>(r));
      std::memcpy(out + got, stash_, c);
      stashAt_ = static_cast<uint16_t>(c);
      stashEnd_ = static_cast<uint16_t>(r);
      got += c;
      break;
    }
    got += static_cast<uint32_t>(r);
  }
  // The last bytes can come together with true, so the caller has to use n bytes before it acts on
  // the end.
  n = got;
  return ended;
}

void OggReader::Rewind() {
  linkChanged_ = false;
  // The stashed bytes belong to the old position and would be heard before the new one.
  stashAt_ = stashEnd_ = 0;
  vorbis_.RawSeek(0);
}

uint32_t OggReader::Seek(float seconds) {
  linkChanged_ = false;
  stashAt_ = stashEnd_ = 0;
  vorbis_.TimeSeek(seconds < 0.0f ? 0.0 : seconds);
  return 0;
}

float OggReader::GetLength() { return static_cast<float>(vorbis_.TimeTotal()); }
float OggReader::GetTime() { return static_cast<float>(vorbis_.TimeTell()); }

// Adds to the bits already in kind. The probes call it only after a successful open, so a failed
// probe leaves kind as it was.
void OggReader::AddKindBits(uint32_t& kind, const OggReader& r) {
  kind |= SoundKindFormatBits(static_cast<uint32_t>(r.Channels()), static_cast<uint32_t>(r.Rate())) |
          kSoundKind16Bit;
}

bool OggReader::ProbeMemory(uint32_t& kind, const void* memory, uint32_t size) {
  OggReader r;
  if (!r.OpenMemory(memory, size)) return false;
  AddKindBits(kind, r);
  return true;
}

bool OggReader::ProbeEntry(uint32_t& kind, int32_t entry, Z_Archive* archive) {
  OggReader r;
  if (!r.OpenEntry(entry, archive)) return false;
  AddKindBits(kind, r);
  return true;
}
