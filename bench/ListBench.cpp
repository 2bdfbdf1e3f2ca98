/*
 * Times sorting a Z_List of record pointers and filling and emptying a Z_ValueList. The pointer
 * list refers into the vector from MakeRecords, which must outlive it and not grow. Each sort
 * iteration first rebuilds the unsorted list with the clock paused, since otherwise later rounds
 * would sort sorted input.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "foundation/Z_List.h"
#include "foundation/Z_ValueList.h"

namespace {
struct Record {
  uint32_t key;
  uint32_t payload;
};

std::vector<Record> MakeRecords(int64_t n, uint32_t distinctKeys) {
  std::vector<Record> records(static_cast<size_t>(n));
  uint32_t seed = 2024;
  for (auto& r : records) {
    seed = seed * 1664525u + 1013904223u;
    // The low bits of such a generator repeat quickly, so they are shifted out. Keys run from 0 to
    // distinctKeys - 1, which must not be 0; 8 keys over 1,000 records give many ties.
    r.key = (seed >> 8) % distinctKeys;
  }
  return records;
}

int CompareRecords(const Record* a, const Record* b) { return a->key < b->key ? -1 : (a->key > b->key ? 1 : 0); }
}  // namespace

// Sort of a pointer list built in random order; state.range(1) is the number of distinct keys.
static void BM_ListSort(benchmark::State& state) {
  std::vector<Record> records = MakeRecords(state.range(0), static_cast<uint32_t>(state.range(1)));
  Z_List<Record> list;
  for (auto _ : state) {
    state.PauseTiming();
    list.RemoveAll();
    for (auto& r : records) list.Add(&r);
    list.SetCompare(CompareRecords);
    state.ResumeTiming();
    list.Sort(true);
    benchmark::DoNotOptimize(list.Head());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_ListSort)->Args({100, 1000000})->Args({1000, 1000000})->Args({1000, 8})->Args({10000, 1000000});

static void BM_ValueListAddRemove(benchmark::State& state) {
  Z_ValueList<uint32_t> list;
  for (auto _ : state) {
    for (uint32_t i = 0; i < 1024; ++i) list.AddTail(i);
    while (list.RemoveHead()) {}
  }
  state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(BM_ValueListAddRemove);
