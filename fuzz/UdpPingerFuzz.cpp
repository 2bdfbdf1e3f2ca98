// Any datagrams, from any of a few senders, handled by the pinger's receive
// step: nothing crashes, the answered-ping table stays within its bound and
// every acknowledgement callback gets 24 bytes.
#include <cstddef>
#include <cstdint>

#include "online/UdpPinger.h"

namespace {
void OnReply(uint32_t, uint16_t, int32_t, const uint8_t* data, int32_t length, void*) {
  if (!data || length != 24) __builtin_trap();
}
void OnFill(uint32_t, uint16_t, uint8_t* data, int32_t length, void*) {
  if (length != 24) __builtin_trap();
  data[0] = 1;
}
}  // namespace

// Records: [sender 0..3][length][bytes...].
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  UdpPinger& pinger = UdpPinger::Instance();
  pinger.Shutdown();
  if (!pinger.Init(nullptr, 0, size % 2 ? &OnReply : nullptr, nullptr, &OnFill, nullptr)) __builtin_trap();
  uint32_t now = 1000;
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t sender = data[at] & 3;
    const size_t length = data[at + 1];
    at += 2;
    const size_t n = length < size - at ? length : size - at;
    pinger.HandleDatagram(data + at, n, 0x0100007Fu + sender, uint16_t(13139 + sender), now);
    at += n;
    now += 700;
    if (pinger.AnsweredCount() > UdpPinger::kMaxAnswered) __builtin_trap();
    pinger.Think();
  }
  pinger.Shutdown();
  return 0;
}
