/*
 * Times a byte reader draining 4,096 32-bit words written beforehand; each iteration makes a new
 * reader, so every pass starts at the first byte.
 */
#include <benchmark/benchmark.h>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"

static void BM_ByteReaderU32(benchmark::State& state) {
  Z_ByteWriter w;
  for (uint32_t i = 0; i < 4096; ++i) w.WriteU32(i);
  for (auto _ : state) {
    Z_ByteReader r(w.Data(), w.Size());
    uint32_t v, sum = 0;
    while (r.ReadU32(v)) sum += v;
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(w.Size()));
}
BENCHMARK(BM_ByteReaderU32);
