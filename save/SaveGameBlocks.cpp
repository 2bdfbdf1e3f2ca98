#include "save/SaveGameBlocks.h"

#include "foundation/Z_ByteReader.h"
#include "save/SaveGame.h"

namespace {

SaveGameBlocks::Entry g_entries[SaveGameBlocks::kCount] = {
    {0, "the game time", nullptr, nullptr},
    {1, "the world's sky, clouds and map lights, the time of day, corruption", nullptr, nullptr},
    {2, "ground decals", nullptr, nullptr},
    {3, "projectiles", nullptr, nullptr},
    {4, "paths, unit groups and obstacle footprints", nullptr, nullptr},
    {5, "players", nullptr, nullptr},
    {6, "unit generators", nullptr, nullptr},
    {8, "the game camera and the script camera", nullptr, nullptr},
    {9, "battle gear, techniques, global spells, spell effects and the other power managers", nullptr, nullptr},
    {10, "fog of war", nullptr, nullptr},
    {11, "objects and visual objects", nullptr, nullptr},
    {12, "units with their orders, dynamic model attachments, ambient-creature spawn points", nullptr, nullptr},
    {13, "building weapons, catapults, placement ghosts, buildings, visual buildings", nullptr, nullptr},
    {7, "the computer-player profile list, computer players and their war parties", nullptr, nullptr},
    {14, "selection and control groups", nullptr, nullptr},
    {15, "weather, sky dome and matte boxes", nullptr, nullptr},
    {16, "the mission-script state", nullptr, nullptr},
    {17, "the game mouse", nullptr, nullptr},
    {18, "the game clock", nullptr, nullptr},
    {19, "audio", nullptr, nullptr},
    {20, "the in-game interface and the mission log", nullptr, nullptr},
};

uint32_t g_next = 0;

constexpr uint32_t kLastBlock = 20;
// Files of save versions 2..4 carry this many unused bytes and a marker
// before the last block.
constexpr uint32_t kOldGapBytes = 128;

}  // namespace

bool SaveGameBlocks::Register(uint32_t block, Writer writer, Loader loader) {
  const uint32_t at = PositionOf(block);
  if (at == kNone) return false;
  g_entries[at].writer = writer;
  g_entries[at].loader = loader;
  return true;
}

void SaveGameBlocks::ClearAll() {
  for (Entry& e : g_entries) e.writer = nullptr, e.loader = nullptr;
}

const SaveGameBlocks::Entry* SaveGameBlocks::At(uint32_t position) {
  return position < kCount ? &g_entries[position] : nullptr;
}

uint32_t SaveGameBlocks::PositionOf(uint32_t block) {
  for (uint32_t i = 0; i < kCount; ++i)
    if (g_entries[i].block == block) return i;
  return kNone;
}

bool SaveGameBlocks::WriteAll(Z_ByteWriter& out) {
  for (const Entry& e : g_entries) {
    if (e.writer && !e.writer(out)) return false;
    SaveGame::WriteSaveMarker(out);
  }
  return true;
}

void SaveGameBlocks::StartReading() { g_next = 0; }

uint32_t SaveGameBlocks::NextPosition() { return g_next; }

bool SaveGameBlocks::ReadNext(Z_ByteReader& in, uint32_t block, uint32_t saveVersion, bool& restored) {
  restored = false;
  if (g_next >= kCount || g_entries[g_next].block != block) return false;
  const Entry& e = g_entries[g_next];
  ++g_next;
  if (block == kLastBlock && saveVersion >= 2 && saveVersion <= 4) {
    if (!in.Skip(kOldGapBytes) || !SaveGame::CheckSaveMarker(in)) return false;
  }
  const bool onlyMarker = block == kLastBlock && saveVersion < 4;
  if (e.loader && !onlyMarker) {
    if (!e.loader(in)) return false;
    restored = true;
  }
  return SaveGame::CheckSaveMarker(in);
}
