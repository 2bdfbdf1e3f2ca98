// The chat client's receive path: 100,000 enciphered PRIVMSG lines to a
// joined channel, deciphered, framed, parsed, dispatched, queued and delivered
// to a channel callback; beside it the bare work over the same bytes (the
// cipher and a memchr line split). The target is the whole path within ten
// times the bare one.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "online/ChatCipher.h"
#include "online/ChatClient.h"

namespace {

constexpr int kLines = 100000;
const char* kSecret = "Kx7qZ2";

std::string Lines() {
  std::string out;
  for (int i = 0; i < kLines; ++i) out += ":bob!u@h PRIVMSG #c :move 12 34 " + std::to_string(i) + "\r\n";
  return out;
}

// The server's sending cipher after the 705 the client is given.
ChatCipher ServerCipher() {
  std::string key = "ABCDEFGHIJKLMNOP";
  for (size_t i = 0; i < key.size(); ++i) key[i] = char(key[i] ^ kSecret[i % 6]);
  ChatCipher c;
  c.Init(reinterpret_cast<const uint8_t*>(key.data()), key.size());
  return c;
}

size_t gMessages = 0;
void OnMessage(ChatClient*, const char*, const char*, const char* text, int32_t, void*) { gMessages += text[0] != 0; }

void Feed(ChatClient* c, const std::string& text) {
  c->Socket().Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  c->Think();
}

void BM_ChatClientReceivePath(benchmark::State& state) {
  const std::string plain = Lines();
  for (auto _ : state) {
    state.PauseTiming();
    ChatClient* c = ChatClient::ConnectOffline("me", "vorns", kSecret, nullptr, nullptr, nullptr, nullptr, nullptr);
    Feed(c, ":s 001 me :hi\r\n:s 705 * abcdefghijklmnop ABCDEFGHIJKLMNOP\r\n");
    ChatCipher server = ServerCipher();
    ChatChannelCallbacks cb;
    cb.channelMessage = &OnMessage;
    c->JoinChannel("#c", nullptr, &cb, nullptr, nullptr, false);
    std::string setup = ":me!u@h JOIN #c\r\n:s 353 me = #c :@me bob\r\n:s 366 me #c :e\r\n";
    server.Apply(reinterpret_cast<uint8_t*>(setup.data()), setup.size());
    Feed(c, setup);
    std::string bytes = plain;
    server.Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    gMessages = 0;
    state.ResumeTiming();
    // As the socket hands them over: 4 KB reads, a Think after every 64 KB.
    for (size_t at = 0; at < bytes.size(); at += 65536) {
      const size_t n = bytes.size() - at < 65536 ? bytes.size() - at : 65536;
      for (size_t k = 0; k < n; k += 4096)
        c->Socket().Receive(reinterpret_cast<const uint8_t*>(bytes.data() + at + k), n - k < 4096 ? n - k : 4096);
      c->Think();
    }
    state.PauseTiming();
    if (gMessages != kLines) state.SkipWithError("lines lost");
    ChatClient::Disconnect(c);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(int64_t(state.iterations() * plain.size()));
}
BENCHMARK(BM_ChatClientReceivePath)->Unit(benchmark::kMillisecond);

void BM_BareCipherAndLineSplit(benchmark::State& state) {
  const std::string plain = Lines();
  for (auto _ : state) {
    state.PauseTiming();
    ChatCipher server = ServerCipher(), client = ServerCipher();
    std::string bytes = plain;
    server.Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    state.ResumeTiming();
    client.Apply(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size());
    size_t lines = 0;
    for (const char* p = bytes.data(); (p = static_cast<const char*>(std::memchr(p, '\n', bytes.data() + bytes.size() - p)));
         ++p)
      ++lines;
    benchmark::DoNotOptimize(lines);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
  state.SetBytesProcessed(int64_t(state.iterations() * plain.size()));
}
BENCHMARK(BM_BareCipherAndLineSplit)->Unit(benchmark::kMillisecond);

}  // namespace
