#pragma once
#include <cstdint>

#include "audio/OggReader.h"
#include "audio/WavReader.h"

class Z_Archive;

// Decodes one stream's sound: probes WAV and then Ogg Vorbis, and forwards
// every call to the reader its decoder type names.
class SoundDecoder {
 public:
  enum Type : int32_t { kNone = -1, kWav = 0, kOgg = 1 };

  // Clears the low 12 bits of kind and sets them, with type, from the first
  // reader that accepts the sound. From memory, or an archive entry when
  // archive is given.
  static bool Probe(uint32_t& kind, int32_t& type, const void* memory, uint32_t size);
  static bool Probe(uint32_t& kind, int32_t& type, int32_t entry, Z_Archive* archive);

  bool OpenMemory(const void* memory, uint32_t size, int32_t type, const platform::SndFormat* output,
                  bool probeOnly);
  bool OpenEntry(int32_t entry, Z_Archive* archive, int32_t type, const platform::SndFormat* output,
                 bool probeOnly);
  void Close();
  // n in: bytes wanted; out: bytes delivered. True when the data has ended.
  bool Read(void* dst, uint32_t& n);
  // In-place reads of PCM from memory (see WavReader::ReadView).
  bool CanView() const { return type_ == kWav && wav_.CanView(); }
  bool ReadView(const uint8_t*& data, uint32_t& n) { return wav_.ReadView(data, n); }
  void Rewind();
  float GetLength();
  // The decoded byte offset reached.
  uint32_t Seek(float seconds);
  float TimeAt(uint64_t bytesPlayed, bool loop);
  int32_t Type() const { return type_; }

 private:
  int32_t type_ = kNone;
  WavReader wav_;
  OggReader ogg_;
};
