#include "platform/PackedBlock.h"

#include <zlib.h>

#include <cstring>
#include <memory>

// StormLib's SCompExplode hides both the decoder's status and how much input it
// used, so a stream cut just before its end code, or followed by stray bytes,
// looks like a success there. The decoder entry point that StormLib exports
// beside it takes read and write callbacks, which lets this wrapper see all of
// that. StormLib ships no header for it.
extern "C" unsigned int explode(unsigned int (*readBuffer)(char* buffer, unsigned int* size, void* param),
                                void (*writeBuffer)(char* buffer, unsigned int* size, void* param),
                                char* workArea, void* param);

namespace platform {
namespace {

// The decoder's state is a little over 12 KiB; leave generous room. It is
// zeroed: a corrupt stream can make the decoder copy window bytes it never
// wrote, and those must not be uninitialised memory.
constexpr size_t kWorkAreaSize = 32 * 1024;
// The decoder returns 0 when it reached the stream's end code.
constexpr unsigned int kDecoderDone = 0;

struct ExplodeState {
  const uint8_t* src;
  uint32_t srcSize;
  uint32_t consumed;
  bool inputExhausted;
  uint8_t* dst;
  uint32_t dstCapacity;
  uint32_t written;
  bool overflow;
  uLong crc;
};

unsigned int ReadInput(char* buffer, unsigned int* size, void* param) {
  auto* s = static_cast<ExplodeState*>(param);
  const uint32_t left = s->srcSize - s->consumed;
  if (left == 0) {
    // The decoder reads one byte ahead, so a stream that ends exactly at the
    // end of its input always asks once more; stray bytes after the end code
    // mean it never does.
    s->inputExhausted = true;
    return 0;
  }
  const uint32_t n = *size < left ? *size : left;
  std::memcpy(buffer, s->src + s->consumed, n);
  s->consumed += n;
  return n;
}

void WriteOutput(char* buffer, unsigned int* size, void* param) {
  auto* s = static_cast<ExplodeState*>(param);
  const uint64_t end = uint64_t(s->written) + *size;
  if (s->overflow || end > s->dstCapacity) {
    s->overflow = true;
    return;
  }
  std::memcpy(s->dst + s->written, buffer, *size);
  s->crc = crc32(s->crc, reinterpret_cast<const Bytef*>(buffer), *size);
  s->written = static_cast<uint32_t>(end);
}

}  // namespace

bool ExplodeStream(const void* src, uint32_t srcSize, void* dst, uint32_t dstCapacity,
                   uint32_t& written, uint32_t& crc) {
  written = 0;
  crc = 0;
  if (src == nullptr || dst == nullptr || srcSize == 0) return false;
  std::unique_ptr<char[]> work(new (std::nothrow) char[kWorkAreaSize]());
  if (!work) return false;
  ExplodeState state{static_cast<const uint8_t*>(src), srcSize, 0, false,
                     static_cast<uint8_t*>(dst), dstCapacity, 0, false, crc32(0L, Z_NULL, 0)};
  const unsigned int result = explode(ReadInput, WriteOutput, work.get(), &state);
  written = state.written;
  crc = static_cast<uint32_t>(state.crc);
  return result == kDecoderDone && state.inputExhausted && !state.overflow;
}

uint32_t Crc32(const void* data, uint64_t size) { return Crc32Continue(0, data, size); }

uint32_t Crc32Continue(uint32_t previous, const void* data, uint64_t size) {
  uLong crc = previous;
  auto* p = static_cast<const Bytef*>(data);
  while (size > 0) {
    const uInt chunk = size > 0x40000000u ? 0x40000000u : static_cast<uInt>(size);
    crc = crc32(crc, p, chunk);
    p += chunk;
    size -= chunk;
  }
  return static_cast<uint32_t>(crc);
}

}  // namespace platform
