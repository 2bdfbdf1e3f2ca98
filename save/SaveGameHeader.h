#pragma once
#include <cstdint>

class Z_ByteReader;
class Z_ByteWriter;

// The version table of a saved game: one format version per kind of record,
// written once near the start of the file so that records carry no version of
// their own. A table exists only while a save or a load runs; record loaders
// ask Word() for their version, which answers 0 outside a save or a load (a
// replay's game record, for one, carries its versions inline instead).
class SaveGameHeader {
 public:
  static constexpr uint32_t kWordCount = 134;
  static constexpr uint32_t kTableVersion = 13;
  // Table version, 133 words and 17 markers.
  static constexpr uint32_t kStoredSize = 4 + 133 * 4 + 17 * 8;

  // The words loaders consult.
  static constexpr uint32_t kGameRecordWord = 7;
  static constexpr uint32_t kGameRecordSlotWord = 8;

  // Every word 0.
  SaveGameHeader();

  // The table version and the 17 groups with this program's versions, each
  // group closed by a marker; the words take those values too.
  void Save(Z_ByteWriter& out);
  // A table of version 1..13: the words a table of that version holds, each
  // group's marker checked. Words the file's version lacks stay 0; on failure
  // the words read so far stay.
  bool Load(Z_ByteReader& in);

  uint32_t tableVersion = 0;
  uint32_t words[kWordCount] = {};

  // The table of the save or load that runs, else null.
  static SaveGameHeader* current;
  // The word of the current table; 0 without one or for an index past the table.
  static uint32_t Word(uint32_t index);
};
