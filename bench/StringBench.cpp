/*
 * Times string formatting with mixed, integer and long text arguments, and fetching the narrow
 * text after a small edit. The string objects are built once, outside the timed loop, so later
 * iterations work on an object that has already been used. Each result goes to DoNotOptimize,
 * which keeps the compiler from dropping the work.
 */
#include <benchmark/benchmark.h>

#include "foundation/Z_FixedString.h"
#include "foundation/Z_String.h"

static void BM_StringFormatMixed(benchmark::State& state) {
  Z_String s;
  int i = 0;
  for (auto _ : state) {
    s.Format("%s %02d:%02d %.2f %x", "Unit", i % 24, i % 60, i * 0.25, i);
    benchmark::DoNotOptimize(s.GetWide());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringFormatMixed);

static void BM_StringFormatIntegers(benchmark::State& state) {
  Z_FixedString<63> s;
  int i = 0;
  for (auto _ : state) {
    s.Format(u"%d/%d (%5u)", i, -i, static_cast<unsigned>(i) * 7u);
    benchmark::DoNotOptimize(s.GetWide());
    ++i;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StringFormatIntegers);

static void BM_StringFormatLongText(benchmark::State& state) {
  const Z_String name(u"A fairly long interface text that is formatted into a bigger string");
  Z_String s;
  for (auto _ : state) {
    s.Format(u"%s | %s | %s", name, name, name);
    benchmark::DoNotOptimize(s.GetWide());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(s.GetLength()) * 2);
}
BENCHMARK(BM_StringFormatLongText);

static void BM_StringNarrowCopy(benchmark::State& state) {
  Z_String s(u"Data\\Maps\\Mission_01\\terrain.qvx");
  for (auto _ : state) {
    // The append and the Delete below cancel out, so GetNarrow meets changed text in each
    // iteration while the length stays the same.
    s.AppendChar(u'x');
    benchmark::DoNotOptimize(s.GetNarrow());
    s.Delete(s.GetLength() - 1, 1);
  }
}
BENCHMARK(BM_StringNarrowCopy);
