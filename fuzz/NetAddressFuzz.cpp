// Any bytes read as an address's compact form either fail or write back as
// the bytes they were read from; the same bytes as UTF-16 text, read as a UDP
// and an IPX address, fail or give a record whose text reads back to it.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/Z_String.h"
#include "net/Z_NetAddress.h"

namespace {
void Text(const uint8_t* data, size_t size, int32_t type) {
  std::vector<char16_t> text(size / 2 + 1, 0);
  std::memcpy(text.data(), data, size / 2 * 2);
  Z_NetAddress a;
  const bool ok = Z_NetAddress::FromString(a, type, text.data(), 7175);
  if (a.type != 0 && a.type != type) __builtin_trap();
  if (!ok) return;
  Z_String printed;
  if (!Z_NetAddress::ToString(printed, a)) __builtin_trap();
  Z_NetAddress again;
  if (!Z_NetAddress::FromString(again, type, printed.GetWide(), 7175) || !Z_NetAddress::Equals(a, again) ||
      std::memcmp(a.socketAddress, again.socketAddress, 16) != 0) {
    __builtin_trap();
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Z_NetAddress a;
  if (Z_NetAddress::Read(data, a, uint32_t(size > 64 ? 64 : size))) {
    const uint32_t n = Z_NetAddress::WireSize(a);
    uint8_t back[16];
    if (n == 0 || n > size || !Z_NetAddress::Write(back, a, sizeof back) || std::memcmp(back, data, n) != 0) {
      __builtin_trap();
    }
    Z_String printed;
    Z_NetAddress::ToString(printed, a);
  } else if (a.type != 0) {
    __builtin_trap();
  }
  Text(data, size, 2);
  Text(data, size, 1);
  return 0;
}
