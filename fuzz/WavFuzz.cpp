// Any bytes given to the WAV reader open or fail cleanly; an open sound reads,
// seeks and rewinds within its data, and no read gives more than it was asked.
//
// The input's last kControlBytes bytes choose how the sound is read: a format
// byte, then eight 16-bit little-endian read sizes taken in turn. The bytes
// before them are the file. A shorter input is all file, read in the file's
// own format with mixed read sizes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "audio/WavReader.h"
#include "platform/SndTypes.h"

namespace {

constexpr size_t kControlBytes = 17;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Format byte: bits 0-1 the output rate (the file's own, 11025, 22050,
  // 44100), bit 2 the other channel count, bit 3 8-bit output, bit 4 no
  // output format at all, bit 5 a probe-only open.
  uint8_t choice = 0;
  uint32_t sizes[8] = {977, 4096, 2, 32768, 1, 65535, 4094, 0};
  size_t fileSize = size;
  if (size >= kControlBytes) {
    fileSize = size - kControlBytes;
    const uint8_t* c = data + fileSize;
    choice = c[0];
    for (int i = 0; i < 8; ++i) sizes[i] = uint32_t(c[1 + 2 * i]) | uint32_t(c[2 + 2 * i]) << 8;
  }
  if (fileSize > UINT32_MAX) return 0;
  const uint32_t bytes = static_cast<uint32_t>(fileSize);
  uint32_t kind = 0;
  WavReader::ProbeMemory(kind, data, bytes);
  WavReader own;
  if (!own.OpenMemory(data, bytes, nullptr, true)) return 0;
  static const uint32_t kRates[4] = {0, 11025, 22050, 44100};
  const uint32_t rate = kRates[choice & 3] ? kRates[choice & 3] : own.SamplesPerSecond();
  uint16_t channels = own.Channels();
  if (choice & 4) channels = channels == 1 ? 2 : 1;
  const platform::SndFormat out = platform::SndPcmFormat(channels, rate, (choice & 8) ? 8 : 16);
  WavReader r;
  if (!r.OpenMemory(data, bytes, (choice & 0x10) ? nullptr : &out, (choice & 0x20) != 0)) return 0;
  static std::vector<uint8_t> buf(65535);
  for (int i = 0; i < 512; ++i) {
    const uint32_t asked = sizes[i % 8];
    uint32_t n = asked;
    const bool ended = r.Read(buf.data(), n);
    if (n > asked) __builtin_trap();
    if (ended) break;
  }
  r.Seek(r.GetLength() / 2);
  uint32_t n = sizes[0];
  r.Read(buf.data(), n);
  if (r.CanView()) {
    const uint8_t* view = nullptr;
    n = sizes[1];
    r.ReadView(view, n);
    if (n > 0 && (view < data || view + n > data + fileSize)) __builtin_trap();
  }
  r.TimeAt(123457, true);
  r.Rewind();
  n = sizes[2];
  r.Read(buf.data(), n);
  return 0;
}
