// Any bytes read as a stored string, into an owned string and a fixed one,
// through both readers, load or fail cleanly; a loaded string keeps its
// invariants and saves back to the same record. The same bytes read as a
// packed name table parse or fail cleanly.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FixedString.h"
#include "foundation/Z_String.h"
#include "foundation/Z_StringArray.h"

namespace {
void Check(const Z_String& s) {
  if (s.GetLength() > s.GetCapacity() || s.GetWide()[s.GetLength()] != 0) __builtin_trap();
}

template <typename S>
void ReadBoth(const uint8_t* data, size_t size) {
  S a, b;
  Z_ByteReader in(data, size);
  if (a.Load(in)) {
    Check(a);
    Z_ByteWriter w;
    a.Save(w);
    // UTF-16 records of a non-empty text save back as they were read (an empty
    // text may have been stored with count 1 and saves with count 0).
    if (data[0] == 0 && a.GetLength() > 0 && (w.Size() != in.Tell() || std::memcmp(w.Data(), data, w.Size()) != 0)) {
      __builtin_trap();
    }
    a.GetNarrow();
  }
  uint64_t consumed = 0;
  if (b.ReadFromBuffer(data, size, consumed)) Check(b);
  if (consumed > size) __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ReadBoth<Z_String>(data, size);
  ReadBoth<Z_FixedString<31>>(data, size);
  Z_StringArray names;
  if (names.Parse(data, size)) {
    for (uint32_t i = 0; i < names.GetCount() && i < 64; ++i) {
      uint32_t found = 0;
      names.Find(*names.Get(i), found);
    }
  }
  return 0;
}
