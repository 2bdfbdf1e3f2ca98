/*
 * Serialises id and text pairs front to back into one in-memory buffer, checking neither duplicate
 * ids nor the version.
 */
#include "tools/kit/TextTableWriter.h"

#include "foundation/Z_ByteWriter.h"

namespace kit {

std::vector<uint8_t> BuildTextTable(const std::vector<TextTableEntry>& texts, float version) {
  Z_ByteWriter w;
  w.WriteBytes("ZRVK", 4);
  w.WriteBytes("TEXT", 4);
  w.WriteF32(version);
  w.WriteU32(static_cast<uint32_t>(texts.size()));
  for (const TextTableEntry& t : texts) {
    w.WriteU32(t.id);
    // Stored string: wide flag, count with terminator (0 when empty), units.
    w.WriteU8(0);
    if (t.text.empty()) {
      w.WriteU32(0);
    } else {
      // Counts 16-bit units, not bytes: "abc" gives 4, for three letters and the 0 written last.
      w.WriteU32(static_cast<uint32_t>(t.text.size() + 1));
      w.WriteChar16(t.text.data(), t.text.size());
      w.WriteU16(0);
    }
  }
  return std::move(w.Bytes());
}

}  // namespace kit
