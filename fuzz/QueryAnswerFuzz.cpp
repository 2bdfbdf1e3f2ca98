// Answers to server queries, binary and text, basic and full: only what the
// datagram holds is stored and a record never grows past its key limit.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "online/QueryEngine.h"
#include "online/ServerRecord.h"

// [bit 0: full query, bit 1: text protocol][the answer]
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static QueryEngine* engines[2] = {};
  if (!engines[0]) {
    for (int i = 0; i < 2; ++i) {
      engines[i] = new QueryEngine;
      if (!engines[i]->Init(20, i == 0 ? 1 : 0, nullptr, nullptr)) return 0;
      for (uint8_t key : {1, 2, 8, 10, 200}) engines[i]->AddBasicKey(key);
    }
  }
  if (size < 1 || size > QueryEngine::kMaxDatagram + 1) return 0;
  ServerRecord record;
  record.flags = (data[0] & 1) ? ServerRecord::kFullQuery : ServerRecord::kBasicQuery;
  // The engine reads datagrams ended by a NUL behind them.
  std::vector<char> answer(data + 1, data + size);
  answer.push_back(0);
  engines[(data[0] >> 1) & 1]->ReadAnswer(record, answer.data(), uint32_t(size - 1));
  if (record.KeyCount() > ServerRecord::kMaxKeys) __builtin_trap();
  return 0;
}
