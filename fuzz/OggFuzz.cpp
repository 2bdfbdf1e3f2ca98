// Any bytes given to the Ogg Vorbis reader open or fail cleanly; an open
// sound reads, seeks and rewinds within its bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/OggReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  OggReader r;
  if (!r.OpenMemory(data, static_cast<uint32_t>(size))) return 0;
  static std::vector<uint8_t> buf(32768);
  for (int i = 0; i < 64; ++i) {
    uint32_t n = 4096;
    if (r.Read(buf.data(), n)) break;
  }
  r.Seek(r.GetLength() / 2);
  uint32_t n = 4096;
  r.Read(buf.data(), n);
  r.GetTime();
  r.Rewind();
  n = 4096;
  r.Read(buf.data(), n);
  return 0;
}
