// fuzz-savegame-corpus <folder>: writes kit saved games of every save version
// and of several version-table versions into folder/savegame.
#include <cstdio>
#include <filesystem>
#include <string>

#include "foundation/Z_ByteWriter.h"
#include "fuzz/CorpusFile.h"
#include "tools/kit/KitSavedGame.h"

namespace {

std::vector<uint8_t> CountedWords(uint32_t count) {
  Z_ByteWriter w;
  w.WriteU32(count);
  for (uint32_t i = 0; i < count; ++i) w.WriteU32(i * 7);
  return w.Bytes();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fuzz-savegame-corpus <folder>\n");
    return 2;
  }
  const std::filesystem::path dir = std::filesystem::path(argv[1]) / "savegame";
  for (uint32_t version = 1; version <= 8; ++version) {
    kit::SavedGameDesc d;
    d.saveVersion = version;
    d.guid = {};  // the fuzz target runs without a current profile
    d.record = kit::DemoGameRecord();
    d.blocks[0] = CountedWords(2);
    d.blocks[12] = CountedWords(3);
    d.blocks[20] = CountedWords(1);
    WriteSeed(dir, "save-" + std::to_string(version), kit::BuildSavedGame(d));
  }
  for (uint32_t table : {1u, 4u, 9u, 12u}) {
    kit::SavedGameDesc d;
    d.tableVersion = table;
    d.guid = {};
    d.capacities = {8, 85, 64, 3, 9, 20};
    WriteSeed(dir, "table-" + std::to_string(table), kit::BuildSavedGame(d));
  }
  return 0;
}
