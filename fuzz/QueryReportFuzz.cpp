// Datagrams of every kind at the query port of a reporting instance that
// reports to nobody: binary queries, challenges, echoes, errors, client
// messages, the legacy query and anything else. Nothing crashes or reads past
// a datagram, and one datagram never asks the game for more values than the
// answer's buffer can take.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "online/QueryReport.h"

namespace {
uint32_t gCalls = 0;
int32_t gCount = 0;
uint32_t gTick = 1000;
uint32_t Tick() { return gTick; }

void Value(int32_t, QueryReport::Buffer* b) {
  ++gCalls;
  if (gCalls % 3) QueryReport::AddString(b, "value");
}
void Server(int32_t key, QueryReport::Buffer* b, void*) { Value(key, b); }
void Indexed(int32_t key, int32_t, QueryReport::Buffer* b, void*) { Value(key, b); }
void Keys(int32_t type, QueryReport::KeyBuffer* keys, void*) {
  for (int32_t id = 0; id < 40 + type * 100; ++id) QueryReport::AddKeyId(keys, id);
}
int32_t Count(int32_t, void*) { return gCount; }
void Error(int32_t, const char* message, void*) {
  if (std::strlen(message) > QueryReport::kMaxDatagram) __builtin_trap();
}
void Nat(uint32_t, void*) {}
void Message(const uint8_t* data, int32_t length, void*) {
  if (length < 0 || (length > 0 && !data)) __builtin_trap();
}
}  // namespace

// [count: 4 bytes, little-endian] then records [length][bytes...]; a record
// of length 0 moves the clock and thinks.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  std::memcpy(&gCount, data, 4);
  QueryReport::SetTickSource(&Tick);
  QueryReport* report = QueryReport::Create();
  QueryReport::Callbacks c;
  c.serverKey = &Server;
  c.playerKey = &Indexed;
  c.teamKey = &Indexed;
  c.keyList = &Keys;
  c.count = &Count;
  c.addError = &Error;
  c.natNegotiate = &Nat;
  if (report->Init(nullptr, 0, "vorns", "Kx7qZ2", false, true, c, nullptr) != 0) {
    report->Shutdown();
    return 0;
  }
  report->SetClientMessageCallback(&Message);
  size_t at = 4;
  while (at < size) {
    const size_t length = data[at++];
    const size_t n = length < size - at ? length : size - at;
    if (n == 0) {
      gTick += 10001;
      report->Think();
      continue;
    }
    gCalls = 0;
    // The source is a port of 127.0.0.1 that nobody reads.
    report->HandleDatagram(data + at, n, 0x0100007Fu, 9);
    if (gCalls > 3 * (QueryReport::kBufferSize + QueryReport::kMaxKeys)) __builtin_trap();
    at += n;
  }
  report->Shutdown();
  return 0;
}
