#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The MD5 digest (RFC 1321) of the bytes as 32 lower-case hexadecimal digits
// and a terminating zero in out.
void Md5Hex(const void* data, size_t length, char out[33]);

// The same digest over data that arrives in chunks.
class Md5Stream {
 public:
  Md5Stream();
  void Reset();
  void Update(const void* data, size_t length);
  // The digest of everything since the last Reset; the stream then starts anew.
  void FinalHex(char out[33]);

 private:
  alignas(8) unsigned char context_[128];
};

}  // namespace platform
