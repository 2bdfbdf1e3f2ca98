#include "audio/WavReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "audio/SoundBuffer.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"

namespace {

constexpr uint32_t kRiff = 0x46464952;  // "RIFF"
constexpr uint32_t kWave = 0x45564157;  // "WAVE"
constexpr uint32_t kFmt = 0x20746D66;   // "fmt "
constexpr uint32_t kFact = 0x74636166;  // "fact"
constexpr uint32_t kData = 0x61746164;  // "data"

// A WAVEFORMATEX holds at most 18 bytes and a 16-bit count of extra bytes.
constexpr uint32_t kMaxFormatBytes = 18u + 65535u;

// Shared by every reader; used only under the stream lock, like the buffer
// the streams decode into. Holds the widest block a 16-bit block align allows.
constexpr uint32_t kCompressedScratchBytes = 65536;
uint8_t g_compressedScratch[kCompressedScratchBytes];
int16_t g_decodedScratch[WavReader::kDecodedScratchBytes / 2];

uint32_t Le32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
         (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

}  // namespace

WavReader::WavReader() = default;
WavReader::~WavReader() { Close(); }

void WavReader::Close() {
  if (file_) file_->Close();
  file_.reset();
  mode_ = kClosed;
  memory_ = nullptr;
  size_ = riffEnd_ = pos_ = 0;
  format_.clear();
  tag_ = channels_ = blockAlign_ = bits_ = 0;
  rate_ = averageBytes_ = factSamples_ = partDone_ = 0;
  haveData_ = false;
  dataOffset_ = dataSize_ = decodedSize_ = produced_ = 0;
  length_ = 0.0f;
  ratio_ = 1.0f;
  compressed_ = decoderReady_ = false;
  adpcm_ = platform::MsAdpcmDecoder();
}

bool WavReader::ReadAt(uint64_t offset, void* dst, uint64_t bytes) {
  if (offset > size_ || bytes > size_ - offset) return false;
  if (bytes == 0) return true;
  if (mode_ == kMemory) {
    std::memcpy(dst, memory_ + offset, bytes);
    return true;
  }
  if (mode_ != kEntry || !file_) return false;
  return file_->Seek(static_cast<int64_t>(offset)) && file_->Read(dst, static_cast<uint32_t>(bytes), 1);
}

bool WavReader::OpenMemory(const void* memory, uint32_t size, const platform::SndFormat* output,
                           bool probeOnly) {
  Close();
  if (memory == nullptr) return false;
  mode_ = kMemory;
  memory_ = static_cast<const uint8_t*>(memory);
  size_ = size;
  if (!Walk() || !SetUpFormat(output, probeOnly)) {
    Close();
    return false;
  }
  Rewind();
  return true;
}

bool WavReader::OpenEntry(int32_t entry, Z_Archive* archive, const platform::SndFormat* output,
                          bool probeOnly) {
  Close();
  file_ = std::make_unique<Z_File>();
  if (!file_->OpenArchiveEntry(entry, archive) || !file_->GetSize(size_)) {
    Close();
    return false;
  }
  mode_ = kEntry;
  if (!Walk() || !SetUpFormat(output, probeOnly)) {
    Close();
    return false;
  }
  Rewind();
  return true;
}

bool WavReader::Walk() {
  uint8_t header[12];
  if (!ReadAt(0, header, 12) || Le32(header) != kRiff || Le32(header + 8) != kWave) return false;
  riffEnd_ = static_cast<uint64_t>(Le32(header + 4)) + 8u;
  const uint64_t end = std::min(riffEnd_, size_);
  bool haveFormat = false;
  // Offsets are 64-bit and every step moves on by at least 8, so the walk ends.
  for (uint64_t offset = 12; offset + 8 <= end;) {
    uint8_t chunk[8];
    if (!ReadAt(offset, chunk, 8)) return false;
    const uint32_t id = Le32(chunk);
    const uint64_t size = Le32(chunk + 4);
    const uint64_t body = offset + 8;
    const uint64_t present = std::min<uint64_t>(size, end - body);
    if (id == kFmt) {
      if (present < 16 || present < size) return false;
      format_.resize(std::min<uint64_t>(size, kMaxFormatBytes));
      if (!ReadAt(body, format_.data(), format_.size())) return false;
      haveFormat = true;
    } else if (id == kFact) {
      uint8_t count[4];
      if (present >= 4 && ReadAt(body, count, 4)) factSamples_ = Le32(count);
    } else if (id == kData) {
      haveData_ = true;
      dataOffset_ = body;
      dataSize_ = present;
    }
    offset = body + size;  // chunk sizes are not rounded up to even
  }
  if (!haveFormat) return false;
  Z_ByteReader r(format_.data(), format_.size());
  r.ReadU16(tag_);
  r.ReadU16(channels_);
  r.ReadU32(rate_);
  r.ReadU32(averageBytes_);
  r.ReadU16(blockAlign_);
  r.ReadU16(bits_);
  if (!haveData_) dataOffset_ = end;
  return true;
}

bool WavReader::SetUpFormat(const platform::SndFormat* output, bool probeOnly) {
  if (tag_ != 1 && tag_ != 2) return false;
  // Lengths, positions and the block cut divide by these.
  if (channels_ == 0 || rate_ == 0 || averageBytes_ == 0 || blockAlign_ == 0) return false;
  if (tag_ == 1) {
    // A chunk that ends part-way into a frame keeps only whole frames: a loop
    // that replayed the stray bytes would shift every later lap off its samples.
    dataSize_ -= dataSize_ % blockAlign_;
    ratio_ = 1.0f;
    length_ = static_cast<float>(static_cast<double>(dataSize_) / averageBytes_);
    return true;
  }
  // MS-ADPCM: the extra bytes follow a 16-bit count at offset 16.
  if (format_.size() < 18) return false;
  const uint32_t extraCount = static_cast<uint32_t>(format_[16]) | (static_cast<uint32_t>(format_[17]) << 8);
  if (format_.size() - 18 < extraCount) return false;
  if (!adpcm_.Init(channels_, blockAlign_, format_.data() + 18, extraCount, kDecodedScratchBytes)) return false;
  ratio_ = 4.0f;
  compressed_ = true;
  const uint32_t perSample = static_cast<uint32_t>(std::lround(bits_ / 8.0 * channels_ * 4.0));
  decodedSize_ = static_cast<uint64_t>(perSample) * factSamples_;
  length_ = static_cast<float>(static_cast<double>(factSamples_) / rate_);
  if (!probeOnly && output != nullptr) {
    decoderReady_ = output->tag == 1 && output->bitsPerSample == 16 && output->channels == channels_ &&
                    output->samplesPerSecond == rate_;
  }
  return true;
}

void WavReader::Rewind() {
  produced_ = 0;
  partDone_ = 0;
  pos_ = dataOffset_;
}

bool WavReader::ClipToData(uint64_t& stored) const {
  const uint64_t dataEnd = dataOffset_ + dataSize_;
  if (pos_ < dataEnd && stored < dataEnd - pos_) return false;
  stored = pos_ >= dataEnd ? 0 : dataEnd - pos_;
  return true;
}

bool WavReader::ReadView(const uint8_t*& data, uint32_t& n) {
  data = nullptr;
  if (!CanView()) {
    n = 0;
    return true;
  }
  // The data chunk was cut to the bytes that exist, so the view stays inside them.
  uint64_t stored = n;
  const bool ended = ClipToData(stored);
  data = memory_ + pos_;
  pos_ += stored;
  n = static_cast<uint32_t>(stored);
  return ended;
}

bool WavReader::Read(void* dst, uint32_t& n) {
  if (CanView()) {
    const uint8_t* data = nullptr;
    const bool ended = ReadView(data, n);
    if (n > 0) std::memcpy(dst, data, n);
    return ended;
  }
  if (mode_ == kClosed || (compressed_ && !decoderReady_)) {
    n = 0;
    return true;
  }
  if (!compressed_) {
    uint64_t stored = n;
    const bool ended = ClipToData(stored);
    if (stored == 0) {
      n = 0;
      return ended;
    }
    if (!ReadAt(pos_, dst, stored)) {
      n = 0;
      return true;
    }
    pos_ += stored;
    n = static_cast<uint32_t>(stored);
    return ended;
  }
  uint8_t* out = static_cast<uint8_t*>(dst);
  uint32_t written = 0;
  bool ended = false;
  const uint32_t frame = channels_ * 2u;
  // A block an earlier read took only part of is finished first.
  if (partDone_ > 0) ended = DecodePart(out, n, written);
  if (!ended && partDone_ == 0) ended = DecodeWhole(out, n, written);
  // Room for less than a whole block still takes part of the next: a read
  // of at least one frame always gives bytes or reaches the end.
  if (!ended && partDone_ == 0 && n - written >= frame && written + adpcm_.DecodedBlockBytes() > n) {
    ended = DecodePart(out, n, written);
  }
  produced_ += written;
  if (produced_ > decodedSize_) {
    const uint64_t excess = std::min<uint64_t>(produced_ - decodedSize_, written);
    written -= static_cast<uint32_t>(excess);
    produced_ = decodedSize_;
  }
  n = written;
  return ended;
}

bool WavReader::DecodeWhole(uint8_t* out, uint32_t n, uint32_t& written) {
  const uint32_t blockOut = adpcm_.DecodedBlockBytes();
  // Counted from what one block decodes to, not from an average ratio: a block
  // that holds fewer samples than it could must not make a read ask for none.
  uint64_t stored = uint64_t{(n - written) / blockOut} * blockAlign_;
  stored = std::min<uint64_t>(stored, kCompressedScratchBytes - kCompressedScratchBytes % blockAlign_);
  if (stored == 0) return false;
  const uint64_t dataEnd = dataOffset_ + dataSize_;
  bool ended = ClipToData(stored);
  if (stored == 0) return ended;
  if (!ReadAt(pos_, g_compressedScratch, stored)) {
    pos_ = dataEnd;
    return true;
  }
  pos_ += stored;
  // Whole blocks whose samples fit the caller's buffer are decoded straight
  // into it, several side by side; the rest pass through the scratch.
  uint8_t* at = out + written;
  const bool aligned = (reinterpret_cast<uintptr_t>(at) & 1u) == 0;
  const uint32_t direct =
      aligned ? static_cast<uint32_t>(std::min<uint64_t>(stored / blockAlign_, (n - written) / blockOut)) : 0u;
  const uint32_t decoded = adpcm_.DecodeWholeBlocks(g_compressedScratch, direct, reinterpret_cast<int16_t*>(at));
  written += decoded * blockOut;
  if (decoded < direct) {  // a predictor outside the coefficients ends the sound
    pos_ = dataEnd;
    return true;
  }
  for (uint64_t b = uint64_t{decoded} * blockAlign_; b < stored; b += blockAlign_) {
    const uint32_t blockBytes = static_cast<uint32_t>(std::min<uint64_t>(blockAlign_, stored - b));
    const int32_t frames = adpcm_.DecodeBlock(g_compressedScratch + b, blockBytes, g_decodedScratch);
    if (frames < 0) {  // a predictor outside the coefficients ends the sound
      pos_ = dataEnd;
      return true;
    }
    const uint32_t bytes = std::min<uint32_t>(static_cast<uint32_t>(frames) * channels_ * 2u, n - written);
    std::memcpy(out + written, g_decodedScratch, bytes);
    written += bytes;
  }
  return ended;
}

bool WavReader::DecodePart(uint8_t* out, uint32_t n, uint32_t& written) {
  const uint64_t dataEnd = dataOffset_ + dataSize_;
  uint64_t blockBytes = blockAlign_;
  const bool last = ClipToData(blockBytes);
  if (blockBytes == 0) {
    partDone_ = 0;
    return last;
  }
  // The block is decoded again on every read that takes a part of it: the
  // reader keeps no samples of its own between reads.
  if (!ReadAt(pos_, g_compressedScratch, blockBytes)) {
    pos_ = dataEnd;
    partDone_ = 0;
    return true;
  }
  const int32_t frames = adpcm_.DecodeBlock(g_compressedScratch, static_cast<uint32_t>(blockBytes), g_decodedScratch);
  if (frames < 0) {  // a predictor outside the coefficients ends the sound
    pos_ = dataEnd;
    partDone_ = 0;
    return true;
  }
  const uint32_t frame = channels_ * 2u;
  const uint32_t bytes = static_cast<uint32_t>(frames) * frame;
  const uint32_t left = bytes > partDone_ ? bytes - partDone_ : 0u;
  const uint32_t take = std::min(left, (n - written) / frame * frame);
  std::memcpy(out + written, reinterpret_cast<const uint8_t*>(g_decodedScratch) + partDone_, take);
  written += take;
  partDone_ += take;
  if (partDone_ < bytes) return false;
  pos_ += blockBytes;
  partDone_ = 0;
  return last;
}

uint32_t WavReader::Seek(float seconds) {
  if (mode_ == kClosed) return 0;
  double stored = static_cast<double>(seconds) * averageBytes_;
  if (!(stored > 0.0)) stored = 0.0;
  if (stored > static_cast<double>(dataSize_)) stored = static_cast<double>(dataSize_);
  uint64_t whole = static_cast<uint64_t>(std::llround(stored));
  whole -= whole % blockAlign_;
  pos_ = dataOffset_ + whole;
  partDone_ = 0;
  produced_ = compressed_ ? whole / blockAlign_ * adpcm_.DecodedBlockBytes() : 0;
  return static_cast<uint32_t>(std::llround(stored * ratio_));
}

float WavReader::TimeAt(uint64_t bytesPlayed, bool loop) const {
  if (mode_ == kClosed || averageBytes_ == 0) return 0.0f;
  // Every service asks: PCM needs no rounding.
  uint64_t stored = compressed_ ? static_cast<uint64_t>(std::llround(bytesPlayed / static_cast<double>(ratio_)))
                                : bytesPlayed;
  if (loop) {
    if (dataSize_ == 0) return 0.0f;
    stored %= dataSize_;
  }
  return static_cast<float>(static_cast<double>(stored) / averageBytes_);
}

void WavReader::AddKindBits(uint32_t& kind, const WavReader& r) {
  kind |= SoundKindFormatBits(r.channels_, r.rate_);
  if (r.bits_ == 4 || r.bits_ == 16) kind |= kSoundKind16Bit;
  if (r.bits_ == 8) kind |= kSoundKind8Bit;
}

bool WavReader::ProbeMemory(uint32_t& kind, const void* memory, uint32_t size) {
  WavReader r;
  if (!r.OpenMemory(memory, size, nullptr, true)) return false;
  AddKindBits(kind, r);
  return true;
}

bool WavReader::ProbeEntry(uint32_t& kind, int32_t entry, Z_Archive* archive) {
  WavReader r;
  if (!r.OpenEntry(entry, archive, nullptr, true)) return false;
  AddKindBits(kind, r);
  return true;
}
