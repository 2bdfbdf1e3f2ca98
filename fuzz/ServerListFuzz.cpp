// The list master's answer and the messages after it, enciphered with a fixed
// key before the list reads them, in chunks of a size the input chooses.
// Nothing crashes, hangs or reads past the data; malformed data only
// disconnects.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "online/ListCipher.h"
#include "online/ServerList.h"

namespace {
const uint8_t kChallenge[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
const uint8_t kServerChallenge[4] = {'f', 'u', 'z', 'z'};
const char kKey[] = "fuzzkey";
void Ignore(ServerList*, int32_t, ServerRecord*, void*) {}
}  // namespace

// [options: bit 0 asks for no list][chunk size][the plain answer after its start]
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  ServerList list;
  list.Init("fuzz", "fuzz", kKey, 1, &Ignore, nullptr);
  list.ExpectList((data[0] & 1) ? ServerList::kNoListOption : 0, kChallenge);
  std::vector<uint8_t> wire = {uint8_t(0 ^ ListCipher::kSkipMask), uint8_t(4 ^ ListCipher::kChallengeMask)};
  wire.insert(wire.end(), kServerChallenge, kServerChallenge + 4);
  const size_t start = wire.size();
  wire.insert(wire.end(), data + 2, data + size);
  uint8_t key[8];
  std::memcpy(key, kChallenge, 8);
  ListCipher::DeriveKey(key, reinterpret_cast<const uint8_t*>(kKey), sizeof kKey - 1, kServerChallenge, 4);
  ListCipher cipher;
  cipher.Init(key, 8);
  cipher.Encipher(wire.data() + start, uint32_t(wire.size() - start));
  const size_t chunk = data[1] ? data[1] : wire.size();
  for (size_t at = 0; at < wire.size(); at += chunk)
    list.HandleReceived(wire.data() + at, uint32_t(wire.size() - at < chunk ? wire.size() - at : chunk));
  list.Sort("hostname", data[0] >> 1 & 3, data[0] & 8);
  list.Think();
  return 0;
}
