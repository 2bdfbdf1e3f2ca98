#include "platform/Guid.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>

namespace platform {

bool CreateGuid(uint8_t out[16]) {
  size_t got = 0;
  while (got < 16) {
    const ssize_t n = getrandom(out + got, 16 - got, 0);
    if (n > 0) {
      got += size_t(n);
    } else if (n < 0 && errno != EINTR) {
      std::memset(out, 0, 16);
      return false;
    }
  }
  out[7] = uint8_t((out[7] & 0x0F) | 0x40);  // version 4: high nibble of Data3
  out[8] = uint8_t((out[8] & 0x3F) | 0x80);  // RFC 4122 variant: Data4[0] = 10xxxxxx
  return true;
}

}  // namespace platform
