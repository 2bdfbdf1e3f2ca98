// Reading a 5,000-server list: deciphering and parsing the whole answer (keys,
// popular values, records) against deciphering the same bytes alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "online/ListCipher.h"
#include "online/ServerList.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The same eight bytes go to DeriveKey when the answer is built and to ExpectList when it is read;
// if the two differed, the reader would derive another key and the list would not parse.
const uint8_t kChallenge[8] = {'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H'};
const uint8_t kServerChallenge[4] = {'b', 'e', 'n', 'c'};
const char kKey[] = "benchkey";
constexpr uint32_t kServers = 5000;

void Text(Bytes& out, const std::string& t) {
  out.insert(out.end(), t.begin(), t.end());
  out.push_back(0);
}

// The plain answer after its start.
Bytes Plain() {
  // The 4 in the head goes with the four key names below and the 10 after them with the ten map
  // strings, so a count and its strings must change together.
  Bytes p = {10, 0, 0, 1, 0x1B, 0x58, 4, 0};
  Text(p, "hostname");
  p.push_back(0);
  Text(p, "mapname");
  p.push_back(1);
  Text(p, "numplayers");
  p.push_back(2);
  Text(p, "maxplayers");
  p.push_back(10);
  for (int m = 0; m < 10; ++m) Text(p, "map" + std::to_string(m));
  for (uint32_t i = 0; i < kServers; ++i) {
    // Bytes two and three hold i in full, which keeps all 5,000 addresses distinct although the
    // first byte repeats every 200. Server 4999 gets 219, 19, 135, 1.
    const uint8_t a[4] = {uint8_t(20 + i % 200), uint8_t(i >> 8), uint8_t(i), 1};
    p.push_back(0x10 | 0x02 | 0x40);
    p.insert(p.end(), a, a + 4);
    p.push_back(0x1C);
    p.push_back(uint8_t(i));
    const uint8_t priv[4] = {192, 168, 0, uint8_t(i)};
    p.insert(p.end(), priv, priv + 4);
    p.push_back(255);
    // The values follow the order of the keys: the name as text, then a map number kept below 10
    // to stay within the ten map strings, then the player figures.
    Text(p, "game " + std::to_string(i));
    p.push_back(uint8_t(i % 10));
    p.push_back(uint8_t(i % 8));
    p.push_back(0);
    p.push_back(8);
  }
  const uint8_t end[5] = {0, 0xFF, 0xFF, 0xFF, 0xFF};
  p.insert(p.end(), end, end + 5);
  return p;
}

struct Answer {
  Bytes wire;
  size_t start = 0;
  uint8_t key[8];
  Answer() {
    // The 4 is the length of the server challenge appended next, so the head takes 2 + 4 = 6 bytes
    // and start becomes 6.
    wire = {uint8_t(0 ^ ListCipher::kSkipMask), uint8_t(4 ^ ListCipher::kChallengeMask)};
    wire.insert(wire.end(), kServerChallenge, kServerChallenge + 4);
    start = wire.size();
    const Bytes plain = Plain();
    wire.insert(wire.end(), plain.begin(), plain.end());
    std::memcpy(key, kChallenge, 8);
    // DeriveKey works in place on the copy of the challenge, and sizeof less 1 leaves out the
    // string's closing zero.
    ListCipher::DeriveKey(key, reinterpret_cast<const uint8_t*>(kKey), sizeof kKey - 1, kServerChallenge, 4);
    ListCipher c;
    c.Init(key, 8);
    // The head stays unenciphered, because the reader needs the challenge in it before it can
    // derive the key.
    c.Encipher(wire.data() + start, uint32_t(wire.size() - start));
  }
};
const Answer& TheAnswer() {
  static const Answer a;
  return a;
}

void Ignore(ServerList*, int32_t, ServerRecord*, void*) {}

void BM_DecipherAndParseList(benchmark::State& state) {
  const Answer& a = TheAnswer();
  for (auto _ : state) {
    // A new list for each pass starts from no records, so its setup and destruction are timed too.
    ServerList list;
    list.Init("bench", "bench", kKey, 1, &Ignore, nullptr);
    list.ExpectList(0, kChallenge);
    list.HandleReceived(a.wire.data(), uint32_t(a.wire.size()));
    if (list.Count() != kServers) state.SkipWithError("the list did not parse");
    benchmark::DoNotOptimize(list.Count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.wire.size()));
}
BENCHMARK(BM_DecipherAndParseList)->Unit(benchmark::kMillisecond);

void BM_DecipherOnly(benchmark::State& state) {
  const Answer& a = TheAnswer();
  Bytes copy = a.wire;
  for (auto _ : state) {
    // Init is inside the loop, so each pass starts from the same cipher state. The buffer is
    // deciphered in place again and again; only its length matters here.
    ListCipher c;
    c.Init(a.key, 8);
    c.Decipher(copy.data() + a.start, uint32_t(copy.size() - a.start));
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.wire.size()));
}
BENCHMARK(BM_DecipherOnly)->Unit(benchmark::kMillisecond);

}  // namespace
