// Any bytes given as an archive file mount or fail cleanly; every entry of a
// mounted archive opens or fails cleanly, found by index and by its name, and
// reads, seeks and stops at its end without reading outside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_File.h"
#include "foundation/Z_String.h"

namespace {
// One file per fuzzing process, rewritten for every input.
const std::string& ArchivePath() {
  static const std::string path = [] {
    const char* dir = std::getenv("TMPDIR");
    return std::string(dir && *dir ? dir : "/tmp") + "/vorns-fuzz-archive-" + std::to_string(getpid()) + ".qvx";
  }();
  return path;
}

void ReadWhole(Z_File& f) {
  uint64_t size = 0;
  if (!f.GetSize(size)) return;
  std::vector<uint8_t> bytes(size < (1u << 20) ? size : (1u << 20));
  if (!bytes.empty()) f.Read(bytes.data(), 1, uint32_t(bytes.size()));
  uint8_t one = 0;
  if (f.Seek(int64_t(size)) && f.Read(&one, 1, 1)) __builtin_trap();  // nothing past the end
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string& path = ArchivePath();
  FILE* out = std::fopen(path.c_str(), "wb");
  if (!out) return 0;
  const bool written = std::fwrite(data, 1, size, out) == size;
  std::fclose(out);
  if (!written) return 0;
  for (bool flat : {true, false}) {
    Z_Archive archive;
    if (!archive.Load(Z_String(path.c_str()), flat)) break;
    for (uint32_t i = 0; i < archive.GetEntryCount() && i < 64; ++i) {
      Z_File f;
      if (f.OpenArchiveEntry(int32_t(i), &archive)) ReadWhole(f);
      Z_String name;
      if (archive.GetEntryName(int32_t(i), name) && f.OpenInArchive(name, &archive)) ReadWhole(f);
    }
  }
  return 0;
}
