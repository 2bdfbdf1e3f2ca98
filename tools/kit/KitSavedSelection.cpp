/*
 * Builds the selection block (14) and the mouse block (17) of a saved game, each as a flat run of
 * values whose order is the layout. AddSelectionAndMouseBlocks fits the player rows to the file's
 * capacity, stores both blocks and sets the mouse version word.
 */
#include "tools/kit/KitSavedSelection.h"

#include "foundation/Z_ByteWriter.h"
#include "tools/kit/KitSavedGame.h"

namespace kit {

namespace {
void WriteHandles(Z_ByteWriter& out, const std::vector<uint32_t>& list, int64_t count = -1) {
  out.WriteU32(count < 0 ? uint32_t(list.size()) : uint32_t(count));
  for (uint32_t h : list) out.WriteU32(h);
}
}  // namespace

std::vector<uint8_t> SelectionBlock(const SelectionBlockDesc& d) {
  Z_ByteWriter out;
  WriteHandles(out, d.selected, d.selectedCount);
  WriteHandles(out, d.hovered);
  // No row count is written, so the number of rows has to match the file's first capacity value.
  for (const SelectionBlockDesc::Row& row : d.rows) {
    WriteHandles(out, row.units);
    out.WriteU32(row.building);
    out.WriteU32(row.object);
  }
  WriteHandles(out, d.third);
  WriteHandles(out, d.fourth);
  out.WriteI32(d.currentType);
  for (uint32_t h : d.singles) out.WriteU32(h);
  return out.Bytes();
}

std::vector<uint8_t> MouseBlock(const MouseBlockDesc& d) {
  Z_ByteWriter out;
  // Versions below 3 spread the twelve mode bytes over three places: indexes 0 to 3, 4 to 10, and
  // 11.
  const bool old = d.version < 3;
  out.WriteU8(d.disabled);
  out.WriteI32(d.spell);
  out.WriteU32(d.second);
  out.WriteU8(d.controlRequest);
  out.WriteU8(d.altRequest);
  if (d.version < 2)
    for (float f : d.vector) out.WriteF32(f);
  if (old)
    for (int i = 0; i < 4; ++i) out.WriteU8(d.modeBytes[i]);
  out.WriteU8(d.third);
  if (old)
    for (int i = 4; i < 11; ++i) out.WriteU8(d.modeBytes[i]);
  out.WriteI32(d.gear);
  if (old) out.WriteU8(d.modeBytes[11]);
  out.WriteU32(d.fifth);
  out.WriteU8(d.placing);
  out.WriteI32(d.buildingType);
  out.WriteF32(d.angles[0]);
  out.WriteF32(d.angles[1]);
  out.WriteI32(d.decal);
  if (!old) out.WriteI32(d.mode);
  return out.Bytes();
}

void SetMouseVersion(SavedGameDesc& d, const MouseBlockDesc& mouse) { d.tableWords[38] = mouse.version; }

void AddSelectionAndMouseBlocks(SavedGameDesc& d, const SelectionBlockDesc& selection, const MouseBlockDesc& mouse) {
  SelectionBlockDesc s = selection;
  // Needs the capacities set beforehand. With capacity 8 the default ten rows lose their last two;
  // with 12, two empty rows are added.
  s.rows.resize(d.capacities[0]);
  d.blocks[14] = SelectionBlock(s);
  d.blocks[17] = MouseBlock(mouse);
  SetMouseVersion(d, mouse);
}

}  // namespace kit
