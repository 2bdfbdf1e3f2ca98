// Any bytes given to the movie decoder open or fail cleanly; an open movie
// decodes, converts into every texture layout and hands out its sound until
// it ends or fails, in a bounded number of steps.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/MovieDecoder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  platform::MovieDecoder d;
  if (!d.OpenMemory(data, size)) return 0;
  static std::vector<uint8_t> picture;
  static std::vector<int16_t> sound(8192);
  for (int frame = 0; frame < 16; ++frame) {
    int64_t time = 0;
    if (d.DecodeFrame(time) != platform::MovieDecoder::Result::Frame) break;
    // Keep the conversions small: the decoder itself refuses only huge
    // pictures, and a stream may change its picture size between frames.
    const uint64_t pixels = uint64_t(d.Width()) * d.Height();
    if (pixels <= 512 * 512) {
      for (uint32_t format = 20; format <= 26; ++format) {
        const uint32_t pitch = d.Width() * platform::MovieDecoder::BytesPerPixel(format);
        picture.resize(size_t(pitch) * d.Height());
        d.CopyFrame(format, picture.data(), pitch, d.Height());
      }
    }
    d.TakeSound(sound.data(), 4096);
  }
  return 0;
}
