/*
 * Wraps the platform's socket calls for the online clients, converts addresses between byte
 * orders, and makes and stores the installation's unique id. The id depends on the rest:
 * GetUniqueId reads the registry, falls back to MakeUniqueId, and that reseeds and draws from the
 * same generator Random serves. The generator state, the start-up count and the id buffer are
 * unlocked file-wide variables.
 */
#include "online/OnlineUtilities.h"

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/Clock.h"
#include "platform/RegistryStore.h"
#include "platform/TcpSocket.h"

UniqueIdGetter uniqueIdGetter = &OnlineUtilities::GetUniqueId;

const char OnlineUtilities::kIdAlphabet[63] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";

namespace {

constexpr uint32_t kModulus = 2147483647u;  // 2^31 - 1
constexpr uint32_t kTypeString = 1;         // the store's type number of a text value

uint32_t gRandomState = 1;
int32_t gSocketStartups = 0;
char gUniqueId[260];

}  // namespace

int32_t OnlineUtilities::SocketStartup() {
  ++gSocketStartups;
  return 0;
}

void OnlineUtilities::SocketCleanup() {
  // A surplus cleanup is ignored, so the count never goes below zero.
  if (gSocketStartups > 0) --gSocketStartups;
}

int32_t OnlineUtilities::SocketStartups() { return gSocketStartups; }

char* OnlineUtilities::DuplicateText(const char* text) {
  if (!text) return nullptr;
  const size_t size = std::strlen(text) + 1;
  // Allocated with malloc because the caller releases the copy with std::free; delete would not
  // match it.
  char* copy = static_cast<char*>(std::malloc(size));
  if (copy) std::memcpy(copy, text, size);
  return copy;
}

bool OnlineUtilities::SetSocketBlocking(int32_t socket, bool blocking) {
  return platform::SocketSetBlocking(socket, blocking);
}
bool OnlineUtilities::SetReceiveBufferSize(int32_t socket, int32_t bytes) {
  return platform::SocketSetBufferSize(socket, true, bytes);
}
bool OnlineUtilities::SetSendBufferSize(int32_t socket, int32_t bytes) {
  return platform::SocketSetBufferSize(socket, false, bytes);
}
int32_t OnlineUtilities::GetReceiveBufferSize(int32_t socket) { return platform::SocketBufferSize(socket, true); }
int32_t OnlineUtilities::GetSendBufferSize(int32_t socket) { return platform::SocketBufferSize(socket, false); }
bool OnlineUtilities::CanReceive(int32_t socket) { return platform::SocketCanReceive(socket); }

bool OnlineUtilities::GetLocalHost(HostEntry& out) {
  out = HostEntry{};
  const bool named = platform::LocalHostName(out.name, sizeof out.name);
  uint32_t list[HostEntry::kMaxAddresses];
  out.count = platform::LocalHostAddresses(list, HostEntry::kMaxAddresses);
  for (uint32_t i = 0; i < out.count; ++i) out.addresses[i] = ToNetworkOrder(list[i]);
  // Either a name or one address is enough for success, so a caller must still check count before
  // it reads addresses[0].
  return named || out.count > 0;
}

bool OnlineUtilities::IsPrivateAddress(uint32_t networkOrderAddress) {
  const uint32_t ip = ToHostOrder(networkOrderAddress);
  const uint32_t a = ip >> 24, b = (ip >> 16) & 255u;
  return a == 10 || (a == 172 && b >= 16 && b <= 31) || (a == 192 && b == 168);
}

uint32_t OnlineUtilities::Random() {
  // The product can reach about 3.6e13, so it needs 64 bits before the reduction. From state 1 the
  // next values are 16807 and 282475249. The modulus is prime, so a state within 1..2147483646
  // never leads to 0.
  gRandomState = static_cast<uint32_t>((uint64_t{16807} * gRandomState) % kModulus);
  return gRandomState;
}

uint32_t OnlineUtilities::SeedRandom(uint32_t seed) {
  const uint32_t bits = seed & 0x7FFFFFFFu;
  // 0 and the modulus itself would hold the generator at 0 for ever.
  gRandomState = (bits == 0 || bits == kModulus) ? 1 : bits;
  // Answers the masked seed, not the state: a seed of 0 returns 0 while the state becomes 1.
  return bits;
}

int32_t OnlineUtilities::RandomRange(int32_t upper, int32_t lower) {
  if (upper <= lower) return lower;
  // The difference is taken in 64 bits because upper - lower can exceed the int32_t range. The
  // upper bound is exclusive: for 10 and 4 the span is 6, and a draw of 16807 leaves remainder 1,
  // giving 5.
  const uint32_t span = static_cast<uint32_t>(int64_t{upper} - lower);
  return static_cast<int32_t>(int64_t{lower} + Random() % span);
}

void OnlineUtilities::MakeUniqueId(char* out) {
  const uint64_t counter = platform::PerformanceCounter();
  const uint32_t counterMix = static_cast<uint32_t>(counter >> 32) ^ static_cast<uint32_t>(counter);
  // Restarts the shared generator, so any sequence another caller was drawing from Random is
  // broken off here.
  SeedRandom(counterMix ^ static_cast<uint32_t>(std::time(nullptr)) ^ static_cast<uint32_t>(std::clock()) ^
             platform::TickCountMs());
  for (uint32_t i = 0; i < kStoredIdLength; ++i)
    out[i] = (i == 4 || i == 9 || i == 14) ? '-' : kIdAlphabet[RandomRange(62, 0)];
  out[kStoredIdLength] = 0;
}

bool OnlineUtilities::IsValidStoredId(const char* text, uint32_t length) {
  if (!text || length != kStoredIdLength) return false;
  for (uint32_t i = 0; i < kStoredIdLength; ++i) {
    const char c = text[i];
    if (i == 4 || i == 9 || i == 14) {
      if (c != '-') return false;
    } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) {
      return false;
    }
  }
  return true;
}

const char* OnlineUtilities::GetUniqueId() {
  uint32_t type = 0;
  std::vector<uint8_t> data;
  gUniqueId[0] = 0;
  bool valid = false;
  if (platform::RegistryStore::QueryValue(kIdKey, kIdValue, type, data) && type == kTypeString) {
    // The text runs to its terminator (or the end of the bytes).
    uint32_t length = 0;
    while (length < data.size() && data[length] != 0) ++length;
    // The length is tested before the copy, so a stored text of another size never reaches the
    // fixed buffer. The form check then runs on the terminated copy.
    if (length == kStoredIdLength) {
      std::memcpy(gUniqueId, data.data(), length);
      gUniqueId[length] = 0;
      valid = IsValidStoredId(gUniqueId, length);
    }
  }
  // The id goes into web requests and digests: a stored text of any other
  // form is replaced just like one of the wrong length.
  if (!valid) {
    MakeUniqueId(gUniqueId);
    // The dashed form is stored, terminator included, and this must come before the moves below: a
    // text without dashes would fail IsValidStoredId on the next call and be replaced.
    if (platform::RegistryStore::CreateKey(kIdKey, ""))
      platform::RegistryStore::SetValue(kIdKey, kIdValue, kTypeString, reinterpret_cast<const uint8_t*>(gUniqueId),
                                        kStoredIdLength + 1);
  }
  // Closes the three gaps from left to right, so no group is overwritten before it is moved:
  // "abcd-efgh-ijkl-mnop" becomes "abcdefghijklmnop". Source and target overlap by up to three
  // bytes, hence memmove.
  std::memmove(gUniqueId + 4, gUniqueId + 5, 4);
  std::memmove(gUniqueId + 8, gUniqueId + 10, 4);
  std::memmove(gUniqueId + 12, gUniqueId + 15, 4);
  gUniqueId[kIdLength] = 0;
  return gUniqueId;
}

// Lays the bytes out in memory with the highest first, whatever the machine's own order:
// 0x0A000001 is stored as 10, 0, 0, 1. ToHostOrder reads them back the same way.
uint32_t OnlineUtilities::ToNetworkOrder(uint32_t hostOrder) {
  const uint8_t bytes[4] = {uint8_t(hostOrder >> 24), uint8_t(hostOrder >> 16), uint8_t(hostOrder >> 8),
                            uint8_t(hostOrder)};
  uint32_t out;
  std::memcpy(&out, bytes, 4);
  return out;
}

uint32_t OnlineUtilities::ToHostOrder(uint32_t networkOrder) {
  uint8_t bytes[4];
  std::memcpy(bytes, &networkOrder, 4);
  return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
}
