// Any bytes given to the WAV reader open or fail cleanly; an open sound reads,
// seeks and rewinds within its data.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/WavReader.h"
#include "platform/SndTypes.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint32_t kind = 0;
  if (!WavReader::ProbeMemory(kind, data, static_cast<uint32_t>(size))) return 0;
  WavReader r;
  const platform::SndFormat out = platform::SndPcmFormat(kind & 2 ? 2 : 1, 11025, 16);
  if (!r.OpenMemory(data, static_cast<uint32_t>(size), &out, false)) return 0;
  static std::vector<uint8_t> buf(32768);
  for (int i = 0; i < 64; ++i) {
    uint32_t n = 977 + 4096u * (i % 8);
    if (r.Read(buf.data(), n)) break;
  }
  r.Seek(r.GetLength() / 2);
  uint32_t n = 32768;
  r.Read(buf.data(), n);
  r.TimeAt(123457, true);
  r.Rewind();
  n = 32768;
  r.Read(buf.data(), n);
  return 0;
}
