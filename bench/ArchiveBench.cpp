// Archive reads: every entry of a 64 MiB archive of packed and stored entries
// through Z_File, next to a plain loop that unpacks the same packed bytes with
// StormLib and copies the stored ones; and name lookups in an archive of
// 20,000 entries. Both archives are written by the content kit into a
// temporary folder when the program starts.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/CompressedBlockHeader.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_File.h"
#include "tools/kit/QvxWriter.h"

namespace {

// BigArchive builds two archives once, and the benchmarks share them through Fixture.
// BM_ReadAllEntries opens, sizes and reads each entry through the archive layer, while
// BM_PlainExplodeAndCopy does the same unpacking and copying on bytes already held in memory, so
// their rates can be set side by side. BM_LookupByName uses the second archive and times the name
// search alone. Building and loading stay outside the timed loops.
constexpr uint32_t kEntrySize = 256 * 1024;
constexpr uint32_t kEntryCount = 256;  // 64 MiB of content
constexpr uint32_t kLookupEntries = 20000;

// Text-like content that packs to roughly a third of its size.
std::vector<uint8_t> Content(uint32_t seed) {
  static const char* const kWords[] = {"archer ", "tower ", "gold ", "ore ",  "forest ", "river ",
                                       "dark ",   "light ", "unit ", "wall ", "spell ",  "gate "};
  std::vector<uint8_t> v;
  v.reserve(kEntrySize);
  // The seed alone decides the content, so each run packs the same bytes; seed 0 starts the
  // sequence at 7.
  uint32_t x = seed * 2654435761u + 7;
  while (v.size() < kEntrySize) {
    x = x * 1103515245u + 12345u;
    const char* w = kWords[(x >> 16) % 12];
    v.insert(v.end(), w, w + std::strlen(w));
    if ((x >> 8) % 7 == 0) v.push_back(static_cast<uint8_t>(x >> 24));
  }
  // The last word and byte can run up to 7 bytes past kEntrySize, so the excess is cut to give
  // entries one exact size.
  v.resize(kEntrySize);
  return v;
}

struct BigArchive {
  std::filesystem::path folder;
  std::string path;
  // What the plain loop works on: each entry's packed bytes, or its content.
  struct Item {
    bool packed;
    std::vector<uint8_t> bytes;
    uint32_t unpackedSize;
  };
  std::vector<Item> items;
  std::string lookupPath;
  std::vector<std::u16string> lookupNames;

  BigArchive() {
    folder = std::filesystem::temp_directory_path() / ("vorns-archive-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    kit::QvxWriter w;
    for (uint32_t i = 0; i < kEntryCount; ++i) {
      std::vector<uint8_t> data = Content(i);
      const bool packed = i % 2 == 0;
      Item item{packed, {}, kEntrySize};
      if (packed) {
        std::vector<uint8_t> block = kit::MakeBlock(data.data(), kEntrySize, true);
        // MakeBlock puts a header before the packed stream. The plain loop hands its bytes
        // straight to the unpacker, so the header is dropped here.
        item.bytes.assign(block.begin() + CompressedBlockHeader::kSize, block.end());
      } else {
        item.bytes = data;
      }
      items.push_back(std::move(item));
      // Two letters keep the 256 names distinct: entry 255 has 255 % 26 = 21 and 255 / 26 = 9,
      // giving entryVJ.bin. data is moved away here, so the item above has to take its bytes
      // first.
      w.Add(u"Data", u"entry" + std::u16string(1, char16_t(u'A' + i % 26)) +
                         std::u16string(1, char16_t(u'A' + i / 26)) + u".bin",
            std::move(data), packed);
    }
    std::string error;
    path = (folder / "Big.QVX").string();
    w.WriteFile(path, error);

    kit::QvxWriter names;
    for (uint32_t i = 0; i < kLookupEntries; ++i) {
      std::u16string name = u"Textures\\t";
      // Scatters the names instead of numbering them in order, writing the value in base 26 with
      // the lowest digit first. For i = 1 the value 7919 gives digits 15, 18, 11 and the name
      // tpsl.tga; i = 0 adds no letters. The modulus is a prime above kLookupEntries, so no name
      // repeats.
      for (uint32_t v = i * 7919u % 1000003u; v; v /= 26) name.push_back(char16_t(u'a' + v % 26));
      name += u".tga";
      lookupNames.push_back(name);
      // Cuts off the nine characters of the folder and its backslash, since Add takes the folder
      // separately; lookupNames keeps the full path.
      names.Add(u"Textures", name.substr(9), {uint8_t(i)}, false);
    }
    lookupPath = (folder / "Names.QVX").string();
    names.WriteFile(lookupPath, error);
  }
  ~BigArchive() {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
};

BigArchive& Fixture() {
  // Built on the first call and kept until exit, because the library may call a benchmark function
  // several times while it settles the iteration count.
  static BigArchive fixture;
  return fixture;
}

void BM_ReadAllEntries(benchmark::State& state) {
  BigArchive& f = Fixture();
  Z_Archive archive;
  if (!archive.Load(Z_String(f.path.c_str()), true)) {
    state.SkipWithError("archive did not load");
    return;
  }
  std::vector<uint8_t> out(kEntrySize);
  for (auto _ : state) {
    for (uint32_t i = 0; i < archive.GetEntryCount(); ++i) {
      Z_File file;
      uint32_t size = 0;
      // A fresh Z_File per entry puts the opening inside the timing. GetSize32 has to fill size
      // before Read uses it.
      if (!file.OpenArchiveEntry(static_cast<int32_t>(i), &archive) || !file.GetSize32(size) ||
          !file.Read(out.data(), 1, size)) {
        state.SkipWithError("entry read failed");
        return;
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize * kEntryCount);
}
BENCHMARK(BM_ReadAllEntries)->Unit(benchmark::kMillisecond);

void BM_PlainExplodeAndCopy(benchmark::State& state) {
  BigArchive& f = Fixture();
  std::vector<uint8_t> out(kEntrySize);
  for (auto _ : state) {
    for (const BigArchive::Item& item : f.items) {
      if (item.packed) {
        uint32_t written = 0;
        kit::ReferenceExplode(item.bytes.data(), static_cast<uint32_t>(item.bytes.size()), out.data(),
                              item.unpackedSize, written);
      } else {
        std::memcpy(out.data(), item.bytes.data(), item.bytes.size());
      }
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * kEntrySize * kEntryCount);
}
BENCHMARK(BM_PlainExplodeAndCopy)->Unit(benchmark::kMillisecond);

// Argument: 1 flat (file name alone, as the game mounts its archives), 0 by folder and file name.
void BM_LookupByName(benchmark::State& state) {
  BigArchive& f = Fixture();
  Z_Archive archive;
  if (!archive.Load(Z_String(f.lookupPath.c_str()), state.range(0) != 0)) {
    state.SkipWithError("archive did not load");
    return;
  }
  std::vector<Z_FixedString<260>> names;
  // Every 97th name gives 207 of them, converted here so that the timed loop does no string
  // conversion.
  for (size_t i = 0; i < f.lookupNames.size(); i += 97) names.emplace_back(f.lookupNames[i].c_str());
  size_t k = 0;
  for (auto _ : state) {
    int32_t index = -1;
    if (!archive.FindEntry(names[k], index)) {
      state.SkipWithError("name not found");
      return;
    }
    benchmark::DoNotOptimize(index);
    k = (k + 1) % names.size();
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_LookupByName)->Arg(1)->Arg(0);

}  // namespace
