// Reading a large map (5,000 placements, 2,000 ground decals, 500 sounds of
// four points) into the world, against a plain loop that reads the same
// fields from memory with Z_ByteReader and keeps nothing. The world's reader
// should stay within twice the plain loop.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/Z_ByteReader.h"
#include "game/World.h"
#include "tools/kit/KitMap.h"

namespace {

struct LargeMap {
  std::vector<uint8_t> bytes;
  std::vector<kit::MapSectionSpan> spans;
  // Every list is grown by repeating one entry of the demo map, so the demo needs at least two
  // placements, one decal and one sound.
  LargeMap() {
    kit::MapDesc d = kit::DemoMap();
    d.placements.resize(5000, d.placements[1]);
    d.decals.resize(2000, d.decals[0]);
    // The entry is copied out first because vector::assign must not be given a reference into the
    // vector it is overwriting.
    kit::MapSoundDesc s = d.sounds[0];
    d.sounds.assign(500, s);
    bytes = kit::BuildMap(d, 125, &spans);
  }
  // Takes the first span with the key. A key that isn't found gives 0, which a caller can't tell
  // from a section at offset 0.
  uint64_t At(char key) const {
    for (const kit::MapSectionSpan& s : spans)
      if (s.key == key) return s.offset;
    return 0;
  }
};

const LargeMap& Map() {
  static const LargeMap map;
  return map;
}

void BM_WorldLoadLargeMap(benchmark::State& state) {
  const LargeMap& m = Map();
  // The same World is used throughout, so each load after the first one goes over an already
  // loaded map.
  World world;
  for (auto _ : state) {
    bool ok = world.LoadFromMemory(m.bytes.data(), m.bytes.size());
    benchmark::DoNotOptimize(ok);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.bytes.size()));
}
BENCHMARK(BM_WorldLoadLargeMap);

// The same big lists read field by field and summed, nothing stored.
void BM_PlainReadOfTheSameLists(benchmark::State& state) {
  const LargeMap& m = Map();
  for (auto _ : state) {
    uint32_t u = 0, sum = 0;
    float f = 0, fsum = 0;
    uint8_t b = 0;
    Z_ByteReader in(m.bytes.data(), m.bytes.size());
    // The 1 skips the byte at the section's offset, which leaves the reader on the list's count.
    in.Seek(m.At('L') + 1);
    uint32_t count = 0;
    in.ReadU32(count);
    for (uint32_t i = 0; i < count; ++i) {
      for (int k = 0; k < 4; ++k) sum += in.ReadU32(u) ? u : 0;
      for (int k = 0; k < 11; ++k) fsum += in.ReadF32(f) ? f : 0;
      sum += in.ReadU32(u) ? u : 0;  // player
      fsum += in.ReadF32(f) ? f : 0;
      sum += in.ReadU32(u) ? u : 0;
      sum += in.ReadU32(u) ? u : 0;
      // The pair count comes before the fixed fields but its values come after them, so it has to
      // be kept until the end of the record.
      uint32_t pairs = 0;
      in.ReadU32(pairs);
      sum += in.ReadU32(u) ? u : 0;
      sum += in.ReadU32(u) ? u : 0;
      in.ReadU8(b);
      in.ReadU8(b);
      sum += in.ReadU32(u) ? u : 0;
      in.ReadU8(b);
      // Each pair is two values, so 3 pairs take 6 reads. Ok() ends the loop as soon as a read has
      // failed, whatever the count says.
      for (uint32_t p = 0; p < 2 * pairs && in.Ok(); ++p) sum += in.ReadU32(u) ? u : 0;
    }
    in.Seek(m.At('S') + 1);
    in.ReadU32(count);
    // Two counted lists lie back to back here. The first must be read to its end, since the second
    // one's count follows directly.
    for (uint32_t i = 0; i < 8 * count; ++i) sum += in.ReadU32(u) ? u : 0;
    in.ReadU32(count);
    for (uint32_t i = 0; i < 4 * count; ++i) fsum += in.ReadF32(f) ? f : 0;
    in.Seek(m.At('O') + 1);
    in.ReadU32(count);
    for (uint32_t i = 0; i < count; ++i) {
      for (int k = 0; k < 2; ++k) sum += in.ReadU32(u) ? u : 0;
      for (int k = 0; k < 11; ++k) fsum += in.ReadF32(f) ? f : 0;
      for (int k = 0; k < 3; ++k) sum += in.ReadU8(b) ? b : 0;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(fsum);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(m.bytes.size()));
}
BENCHMARK(BM_PlainReadOfTheSameLists);

}  // namespace
