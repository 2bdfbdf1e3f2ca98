#pragma once
#include <cstddef>
#include <cstdint>

namespace platform {

// The MD5 digest (RFC 1321) of the bytes as 32 lower-case hexadecimal digits
// and a terminating zero in out.
void Md5Hex(const void* data, size_t length, char out[33]);

}  // namespace platform
