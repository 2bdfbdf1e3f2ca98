#include "save/SaveGameHeader.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"

SaveGameHeader* SaveGameHeader::current = nullptr;

namespace {

// One stored word: its number, the version this program writes, and the first
// table version that holds it (older tables skip it and leave the word 0).
struct StoredWord {
  uint8_t word;
  uint8_t value;
  uint8_t from;
};

// The groups in file order; each ends at a {0, 0, 0} entry and is closed by a
// marker. Word 24 is never stored. A group's late additions come at its end,
// so the order within a group is not the word order.
constexpr StoredWord kEnd = {0, 0, 0};
constexpr StoredWord kGroups[] = {
    {0, 2, 1}, {1, 2, 1}, {2, 4, 1}, {3, 2, 1}, {4, 2, 1}, {5, 2, 9}, kEnd,
    {7, 2, 1}, {8, 2, 1}, kEnd,
    {9, 1, 1}, {10, 1, 1}, {11, 1, 1}, {12, 1, 1}, {13, 1, 1}, {14, 2, 1}, {15, 1, 1}, {16, 1, 1}, {17, 1, 1},
    {18, 1, 1}, {19, 1, 1}, {20, 1, 1}, {21, 1, 1}, {22, 1, 1}, {23, 1, 1}, kEnd,
    {27, 2, 1}, {28, 3, 1}, {29, 1, 1}, {30, 24, 1}, {31, 1, 1}, {32, 1, 1}, {33, 1, 1}, {34, 3, 1}, {35, 3, 1},
    {36, 2, 1}, {37, 6, 1}, {6, 1, 1}, {25, 1, 12}, {26, 1, 12}, kEnd,
    {38, 3, 1}, {39, 1, 1}, {40, 4, 6}, {42, 1, 6}, {41, 1, 13}, kEnd,
    {43, 1, 1}, {44, 1, 1}, {45, 3, 1}, kEnd,
    {46, 4, 1}, {47, 1, 1}, {48, 2, 1}, {49, 1, 1}, kEnd,
    {50, 8, 1}, {51, 2, 1}, {52, 1, 1}, {53, 2, 1}, {54, 2, 1}, {55, 1, 1}, {56, 1, 1}, {57, 1, 1}, {58, 5, 1},
    {59, 3, 1}, {60, 1, 1}, {61, 2, 1}, {62, 1, 1}, {63, 2, 1}, {64, 1, 1}, {65, 1, 1}, {66, 2, 1}, {67, 1, 1},
    {68, 1, 1}, {69, 2, 1}, {70, 2, 1}, {71, 1, 1}, {72, 1, 3}, {73, 1, 5}, {74, 1, 5}, {75, 1, 5}, {76, 1, 7},
    {77, 1, 8}, {78, 1, 10}, {79, 1, 11}, kEnd,
    {80, 6, 1}, {81, 1, 1}, {82, 1, 1}, {83, 1, 1}, {84, 1, 1}, {85, 1, 1}, {86, 2, 1}, {87, 2, 1}, {88, 1, 1},
    {89, 2, 1}, {90, 2, 1}, {91, 2, 1}, {92, 1, 1}, kEnd,
    {93, 1, 1}, {94, 1, 1}, kEnd,
    {95, 1, 1}, {96, 1, 1}, {97, 1, 1}, {99, 3, 1}, {100, 1, 1}, {101, 1, 1}, {102, 1, 1}, {103, 1, 1},
    {104, 1, 1}, {105, 2, 1}, {106, 1, 1}, {107, 1, 1}, {108, 1, 1}, {98, 1, 2}, kEnd,
    {109, 1, 1}, {110, 1, 1}, {113, 3, 1}, {114, 3, 1}, {115, 2, 1}, {116, 1, 1}, {117, 2, 1}, {118, 1, 1},
    {119, 3, 1}, {120, 1, 1}, {121, 2, 1}, {122, 1, 1}, {111, 1, 4}, {112, 1, 4}, kEnd,
    {123, 1, 1}, {124, 1, 1}, {125, 1, 1}, kEnd,
    {126, 10, 1}, {127, 2, 1}, {128, 1, 1}, kEnd,
    {129, 2, 1}, kEnd,
    {130, 2, 1}, {132, 1, 1}, {131, 1, 2}, kEnd,
    {133, 1, 1}, kEnd,
};

bool IsEnd(const StoredWord& w) { return w.value == 0; }

}  // namespace

SaveGameHeader::SaveGameHeader() = default;

void SaveGameHeader::Save(Z_ByteWriter& out) {
  tableVersion = kTableVersion;
  out.WriteU32(kTableVersion);
  for (const StoredWord& w : kGroups) {
    if (IsEnd(w)) {
      SaveGame::WriteSaveMarker(out);
      continue;
    }
    words[w.word] = w.value;
    out.WriteU32(w.value);
  }
}

bool SaveGameHeader::Load(Z_ByteReader& in) {
  uint32_t version = 0;
  if (!in.ReadU32(version) || version < 1 || version > kTableVersion) return false;
  tableVersion = version;
  for (const StoredWord& w : kGroups) {
    if (IsEnd(w)) {
      if (!SaveGame::CheckSaveMarker(in)) return false;
      continue;
    }
    if (version >= w.from && !in.ReadU32(words[w.word])) return false;
  }
  return true;
}

uint32_t SaveGameHeader::Word(uint32_t index) {
  return current && index < kWordCount ? current->words[index] : 0;
}
