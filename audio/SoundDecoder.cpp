/*
 * Routes a stream's sound to a WAV or an Ogg Vorbis reader. A probe finds the type, the caller
 * passes it to an open call, and from then on type_ alone decides which reader gets each call
 * until Close. With no open sound, reads deliver nothing and lengths, seeks and times are 0.
 */
#include "audio/SoundDecoder.h"

namespace {
// Covers the channel, rate and sample-size bits; kSoundKind3D lies above them, so a kind of 0x1242
// enters the readers' probes as 0x1000.
constexpr uint32_t kKindFormatBits = 0xFFF;
}

bool SoundDecoder::Probe(uint32_t& kind, int32_t& type, const void* memory, uint32_t size) {
  kind &= ~kKindFormatBits;
  type = kNone;
  if (WavReader::ProbeMemory(kind, memory, size)) {
    type = kWav;
  } else if (OggReader::ProbeMemory(kind, memory, size)) {
    type = kOgg;
  }
  return type != kNone;
}

bool SoundDecoder::Probe(uint32_t& kind, int32_t& type, int32_t entry, Z_Archive* archive) {
  kind &= ~kKindFormatBits;
  type = kNone;
  if (WavReader::ProbeEntry(kind, entry, archive)) {
    type = kWav;
  } else if (OggReader::ProbeEntry(kind, entry, archive)) {
    type = kOgg;
  }
  return type != kNone;
}

bool SoundDecoder::OpenMemory(const void* memory, uint32_t size, int32_t type, const platform::SndFormat* output,
                              bool probeOnly) {
  Close();
  type_ = type;
  bool ok = false;
  if (type == kWav) ok = wav_.OpenMemory(memory, size, output, probeOnly);
  if (type == kOgg) ok = ogg_.OpenMemory(memory, size);
  // A failed open leaves kNone, so later calls reach neither reader.
  if (!ok) type_ = kNone;
  return ok;
}

bool SoundDecoder::OpenEntry(int32_t entry, Z_Archive* archive, int32_t type, const platform::SndFormat* output,
                             bool probeOnly) {
  Close();
  type_ = type;
  bool ok = false;
  if (type == kWav) ok = wav_.OpenEntry(entry, archive, output, probeOnly);
  if (type == kOgg) ok = ogg_.OpenEntry(entry, archive);
  if (!ok) type_ = kNone;
  return ok;
}

void SoundDecoder::Close() {
  if (type_ == kWav) wav_.Close();
  if (type_ == kOgg) ogg_.Close();
  type_ = kNone;
}

bool SoundDecoder::Read(void* dst, uint32_t& n) {
  if (type_ == kWav) return wav_.Read(dst, n);
  if (type_ == kOgg) return ogg_.Read(dst, n);
  n = 0;
  return false;
}

void SoundDecoder::Rewind() {
  if (type_ == kWav) wav_.Rewind();
  if (type_ == kOgg) ogg_.Rewind();
}

float SoundDecoder::GetLength() {
  if (type_ == kWav) return wav_.GetLength();
  if (type_ == kOgg) return ogg_.GetLength();
  return 0.0f;
}

uint32_t SoundDecoder::Seek(float seconds) {
  if (type_ == kWav) return wav_.Seek(seconds);
  if (type_ == kOgg) return ogg_.Seek(seconds);
  return 0;
}

float SoundDecoder::TimeAt(uint64_t bytesPlayed, bool loop) {
  if (type_ == kWav) return wav_.TimeAt(bytesPlayed, loop);
  // The Ogg reader reports its own time; bytesPlayed and loop matter only for WAV.
  if (type_ == kOgg) return ogg_.GetTime();
  return 0.0f;
}
