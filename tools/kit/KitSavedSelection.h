#pragma once
#include <cstdint>
#include <vector>

namespace kit {

struct SavedGameDesc;

// The body of block 14: the local and the hovered unit lists, a row per
// player slot (its unit list, selected building and object; as many rows as
// the file's first capacity value), two further lists, the current type and
// eight single handles (hovered building, selected building, two spare,
// hovered object, selected object, two spare). -1 is none.
struct SelectionBlockDesc {
  struct Row {
    std::vector<uint32_t> units;
    uint32_t building = 0xFFFFFFFFu, object = 0xFFFFFFFFu;
  };
  std::vector<uint32_t> selected, hovered;
  std::vector<Row> rows = std::vector<Row>(10);
  std::vector<uint32_t> third, fourth;
  int32_t currentType = 0;
  uint32_t singles[8] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu,
                         0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
  // Damaged form: a count written in place of the local list's size (-1: the size).
  int64_t selectedCount = -1;
};
std::vector<uint8_t> SelectionBlock(const SelectionBlockDesc& d);

// The body of block 17 in version 1, 2 or 3 (the table's word 38). Version 3
// ends with the click mode; versions 1 and 2 hold twelve mode bytes instead
// (four after the second latch, seven after the third byte, one after the
// gear id), and version 1 a 16-byte vector before the first four.
struct MouseBlockDesc {
  uint32_t version = 3;
  uint8_t disabled = 0;
  int32_t spell = -1;
  uint32_t second = 0;
  uint8_t controlRequest = 0, altRequest = 0, third = 0;
  float vector[4] = {};
  uint8_t modeBytes[12] = {};
  int32_t gear = -1;
  uint32_t fifth = 0;
  uint8_t placing = 0;
  int32_t buildingType = -1;
  float angles[2] = {};
  int32_t decal = -1;
  int32_t mode = 0;
};
std::vector<uint8_t> MouseBlock(const MouseBlockDesc& d);
// The file's word 38 for the record's version.
void SetMouseVersion(SavedGameDesc& d, const MouseBlockDesc& mouse);
// Blocks 14 and 17 of a file: the selection block with as many player rows
// as the file's slot count (rows not given are empty), the mouse block with
// its version word.
void AddSelectionAndMouseBlocks(SavedGameDesc& d, const SelectionBlockDesc& selection = {},
                                const MouseBlockDesc& mouse = {});

}  // namespace kit
