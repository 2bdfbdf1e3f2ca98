#pragma once
#include <cstdint>

class Z_Archive;
class Z_ByteReader;

// A mouse cursor: its picture (a UV animation), its size as fractions of the
// screen and the click point as fractions of its own size from its top-left
// corner. Read from a "CRSR" file.
struct CursorRecord {
  static constexpr uint64_t kFileSize = 32;

  int32_t index = -1;  // archive index it was loaded from; -1 when free
  int32_t uvAnimation = -1;
  float width = 0.1f, height = 0.1f;
  float hotspotX = 0.0f, hotspotY = 0.0f;

  void Reset() { *this = CursorRecord(); }
  // The header (version exactly 1.0) and the 20-byte body.
  bool Read(Z_ByteReader& in);
  // Archive entry index of the cursors archive.
  bool LoadEntry(int32_t entry, Z_Archive* archive);
  int32_t CacheIndex() const { return index; }
  void SetCacheIndex(int32_t i) { index = i; }
};
