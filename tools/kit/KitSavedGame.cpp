/*
 * Builds saved-game files, and the bodies of several of their blocks, as bytes from plain
 * description structs. Block functions return a body without its version, so the caller also has
 * to enter that version in the description's table words, as SetPlayerAndFogVersions does.
 * BuildSavedGame then writes header, version table, capacities, game record and blocks through one
 * writer, because the markers between them hold file offsets. Where a description has an explicit
 * count, it replaces the written number but not the data after it, which lets a caller produce
 * damaged files.
 */
#include "tools/kit/KitSavedGame.h"

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_Random.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/KitSavedBuildings.h"
#include "tools/kit/KitSavedCamera.h"
#include "tools/kit/KitSavedComputerPlayers.h"
#include "tools/kit/KitSavedInterface.h"
#include "tools/kit/KitSavedObjects.h"
#include "tools/kit/KitSavedPowers.h"
#include "tools/kit/KitSavedScenery.h"
#include "tools/kit/KitSavedSelection.h"
#include "tools/kit/KitModelFiles.h"

namespace kit {

namespace {

// The version table's groups in file order: each entry is a word number and
// the first table version that holds it (a word of a later version follows
// the older words of its group).
struct TableEntry {
  uint32_t word, from;
};
// Built once on the first call and shared afterwards. The order of groups and of entries within
// them is the file layout, as BuildSavedGame walks them in sequence and puts a marker after each
// group.
const std::vector<std::vector<TableEntry>>& TableGroups() {
  static const std::vector<std::vector<TableEntry>> groups = [] {
    auto run = [](uint32_t first, uint32_t last) {
      std::vector<TableEntry> v;
      for (uint32_t w = first; w <= last; ++w) v.push_back({w, 1});
      return v;
    };
    auto join = [](std::vector<TableEntry> a, const std::vector<TableEntry>& b) {
      a.insert(a.end(), b.begin(), b.end());
      return a;
    };
    std::vector<std::vector<TableEntry>> g;
    // Word 5 needs table version 9: a version 8 table goes from word 4 straight to the group's
    // marker, while a version 9 table has word 5 between them.
    g.push_back(join(run(0, 4), {{5, 9}}));
    g.push_back(run(7, 8));
    g.push_back(run(9, 23));
    // Word numbers do not follow file order here: word 6 comes after 37 although it is in the
    // table from version 1. Word 24 belongs to no group, so no table holds it.
    g.push_back(join(run(27, 37), {{6, 1}, {25, 12}, {26, 12}}));
    g.push_back({{38, 1}, {39, 1}, {40, 6}, {42, 6}, {41, 13}});
    g.push_back(run(43, 45));
    g.push_back(run(46, 49));
    g.push_back(join(run(50, 71), {{72, 3}, {73, 5}, {74, 5}, {75, 5}, {76, 7}, {77, 8}, {78, 10}, {79, 11}}));
    g.push_back(run(80, 92));
    g.push_back(run(93, 94));
    g.push_back(join(join(run(95, 97), run(99, 108)), {{98, 2}}));
    g.push_back(join(join(run(109, 110), run(113, 122)), {{111, 4}, {112, 4}}));
    g.push_back(run(123, 125));
    g.push_back(run(126, 128));
    g.push_back(run(129, 129));
    g.push_back({{130, 1}, {132, 1}, {131, 2}});
    g.push_back(run(133, 133));
    return g;
  }();
  return groups;
}

// The words whose version is not 1.
uint32_t ProgramWord(uint32_t word) {
  static const std::map<uint32_t, uint32_t> kNotOne = {
      {0, 2},   {1, 2},   {2, 4},   {3, 2},   {4, 2},   {5, 2},   {7, 2},   {8, 2},   {14, 2},  {27, 2},
      {28, 3},  {30, 24}, {34, 3},  {35, 3},  {36, 2},  {37, 6},  {38, 3},  {40, 4},  {45, 3},  {46, 4},
      {48, 2},  {50, 8},  {51, 2},  {53, 2},  {54, 2},  {58, 5},  {59, 3},  {61, 2},  {63, 2},  {66, 2},
      {69, 2},  {70, 2},  {80, 6},  {86, 2},  {87, 2},  {89, 2},  {90, 2},  {91, 2},  {99, 3},  {105, 2},
      {113, 3}, {114, 3}, {115, 2}, {117, 2}, {119, 3}, {121, 2}, {126, 10}, {127, 2}, {129, 2}, {130, 2}};
  // These numbers have to be caught before the lookup, since a word missing from the map is
  // otherwise taken as version 1.
  if (word == 24 || word > 133) return 0;
  const auto it = kNotOne.find(word);
  return it == kNotOne.end() ? 1 : it->second;
}

// A marker holds its own position: at byte 100 it stores 100, as the size is taken before the
// eight bytes are added. This is right only for a writer that holds the file from byte 0; a body
// built in its own writer needs its file position passed in.
void WriteMarker(Z_ByteWriter& out) { out.WriteU64(out.Size()); }

// The version decides whether the difficulty is written in both modes; inlineVersions only decides
// whether the version word itself goes in front.
void WriteSlot(Z_ByteWriter& out, const SavedGameSlotDesc& s, uint32_t version, bool inlineVersions) {
  if (inlineVersions) out.WriteU32(version);
  WriteEngineString(out, s.name);
  out.WriteU8(s.inUse);
  out.WriteU8(s.ready);
  out.WriteU32(s.handicap);
  out.WriteU32(s.requestedHandicap);
  out.WriteU32(s.side);
  out.WriteU8(s.randomSide);
  out.WriteU32(s.team);
  out.WriteI32(s.colour);
  out.WriteU32(s.kind);
  out.WriteU32(s.profileIndex);
  out.WriteU8(s.computerOption);
  if (version >= 2) out.WriteI32(s.computerDifficulty);
}

}  // namespace

uint32_t SavedGameTableWord(uint32_t word) { return ProgramWord(word); }

std::vector<uint8_t> GameTimeBlock(const GameTimeDesc& d) {
  Z_ByteWriter out;
  for (uint32_t v : {d.tickLength, d.gameTime, d.lastTickTime, d.previousTickTime}) out.WriteU32(v);
  if (d.version < 2) {
    out.WriteU32(0);
    out.WriteU32(0);
  }
  out.WriteU8(d.paused);
  return out.Bytes();
}

// A record takes 116 bytes plus 4 for each unit handle and 14 for each point. With a count of 5
// and two generators given, the body says 5 but holds two records.
std::vector<uint8_t> UnitGeneratorBlock(const std::vector<UnitGeneratorDesc>& generators, int64_t count) {
  Z_ByteWriter out;
  out.WriteU32(count < 0 ? uint32_t(generators.size()) : uint32_t(count));
  for (const UnitGeneratorDesc& g : generators) {
    for (const auto& row : g.placement)
      for (float v : row) out.WriteF32(v);
    for (uint32_t v : {g.unitType, g.owner, g.extraValue, g.interval, g.refillThreshold, g.refillTarget}) out.WriteU32(v);
    out.WriteU8(g.running);
    out.WriteU8(g.spawning);
    out.WriteU32(g.nextSpawn);
    out.WriteU32(uint32_t(g.units.size()));
    for (uint32_t h : g.units) out.WriteU32(h);
    out.WriteI32(g.mode);
    out.WriteI32(g.target);
    out.WriteF32(g.modeValue);
    // flagB goes before flagA, and in the points second before first; swapping them keeps the size
    // the same, so a length check would not notice.
    out.WriteU8(g.flagB);
    out.WriteU8(g.flagA);
    out.WriteU32(uint32_t(g.points.size()));
    for (const UnitGeneratorDesc::Point& p : g.points) {
      out.WriteF32(p.x);
      out.WriteF32(p.y);
      out.WriteF32(p.z);
      out.WriteU8(p.second);
      out.WriteU8(p.first);
    }
  }
  return out.Bytes();
}

namespace {

void WriteSavedFloats(Z_ByteWriter& out, const std::array<float, 4>& v) {
  for (float f : v) out.WriteF32(f);
}

// Writes the number of set bits, the number of bits, then the words with bit 0 lowest. Entries at
// or past the bit count are dropped and duplicates count once, so the first number matches the
// bits really set. For 70 bits and the set {40, 40, 90} it writes 1, 70 and three words, with bit
// 8 of the second word set.
void WriteSavedBitArray(Z_ByteWriter& out, uint32_t bits, const std::vector<uint32_t>& set) {
  // Widened to 64 bits so that a bit count close to the 32-bit limit does not wrap to a tiny word
  // count when 31 is added.
  std::vector<uint32_t> words((uint64_t(bits) + 31) / 32, 0);
  uint32_t count = 0;
  for (uint32_t b : set)
    if (b < bits && !(words[b >> 5] >> (b & 31) & 1u)) words[b >> 5] |= 1u << (b & 31), ++count;
  out.WriteU32(count);
  out.WriteU32(bits);
  for (uint32_t w : words) out.WriteU32(w);
}

// The record carries no version or slot count of its own, so a reader must know both from
// elsewhere in the file. Later versions mostly append fields at the end; the exception is the pair
// of old lists, which sits between the second and third bit arrays below version 4.
void WriteSavedPlayerRecord(Z_ByteWriter& out, const PlayerRecordDesc& p, uint32_t version, uint32_t slots) {
  const auto& c = p.statistics;
  // File order differs from counter order: 23 comes before 22, and 18 to 21 come last. Counters 8
  // to 17 and 24 to 33 are left for the two tables below.
  for (uint32_t i : {0, 1, 2, 3, 4, 5, 6, 7, 23, 22, 34, 35, 18, 19, 20, 21}) out.WriteU32(c[i]);
  // Each table has ten counters in memory but is written slots wide. With 12 slots, two
  // beyondTenth words follow the ten counters; with 8 slots, the last two counters are left out.
  for (uint32_t table : {8u, 24u})
    for (uint32_t i = 0; i < slots; ++i) out.WriteU32(i < 10 ? c[table + i] : p.beyondTenth);
  out.WriteI32(p.index);
  out.WriteU32(p.neutralMask);
  out.WriteU32(p.allianceMask);
  out.WriteU8(p.active);
  out.WriteU8(p.computer);
  out.WriteU8(p.defeated);
  out.WriteU32(p.colour);
  WriteEngineString(out, p.name);
  out.WriteI32(p.side);
  WriteSavedFloats(out, p.start);
  for (uint8_t b : p.presence) out.WriteU8(b);
  out.WriteI32(p.slotValue);
  out.WriteI32(p.countdownState);
  out.WriteI32(p.countdownRemaining);
  for (uint32_t v : {p.food, p.ore, p.powerUnits, p.populationUsed, p.foodCap, p.oreCap, p.populationCap}) out.WriteU32(v);
  out.WriteF32(p.powerStore);
  out.WriteU32(p.lastUpdate);
  WriteSavedFloats(out, p.areaCentre);
  out.WriteU8(p.areaKnown);
  out.WriteF32(p.areaRadius);
  out.WriteU32(p.historyCount < 0 ? uint32_t(p.history.size()) : uint32_t(p.historyCount));
  for (const auto& e : p.history)
    for (uint32_t v : e) out.WriteU32(v);
  for (uint32_t v : p.bookkeeping) out.WriteU32(v);
  WriteSavedBitArray(out, p.bitCounts[0], p.techniques);
  WriteSavedBitArray(out, p.bitCounts[1], {});
  if (version < 4)
    for (const std::vector<uint32_t>& list : p.oldLists) {
      // The address tells which list this is, so the loop has to bind by reference; a copy would
      // never match and the count override would be lost.
      const bool second = &list == &p.oldLists[1];
      out.WriteU32(second && p.secondOldListCount >= 0 ? uint32_t(p.secondOldListCount) : uint32_t(list.size()));
      for (uint32_t v : list) out.WriteU32(v);
    }
  WriteSavedBitArray(out, p.bitCounts[2], {});
  out.WriteU32(p.vectorCount < 0 ? uint32_t(p.vectors.size()) : uint32_t(p.vectorCount));
  for (const PlayerRecordDesc::Vector& v : p.vectors) {
    out.WriteF32(v.x);
    out.WriteF32(v.y);
    out.WriteF32(v.z);
    out.WriteU32(v.word);
  }
  if (version >= 2) out.WriteU8(p.countdownEnabled);
  if (version >= 3) out.WriteI32(p.wordD);
  if (version >= 5) out.WriteU32(p.rawPopulationCap);
  if (version >= 6) out.WriteU8(p.holdsPlace);
  if (version >= 7) out.WriteU8(p.byteD);
  if (version >= 8) {
    out.WriteI32(p.indexCopy);
    out.WriteU8(p.byteE);
  }
  if (version >= 9) out.WriteI32(p.team);
  if (version >= 10) out.WriteU32(p.wordE);
}

}  // namespace

// Each player's key is written ahead of the record and separately from its index field, so the two
// can be made to differ. Version and slot count apply to all records of the block.
std::vector<uint8_t> PlayerBlock(const PlayerBlockDesc& d) {
  Z_ByteWriter out;
  out.WriteU32(d.count < 0 ? uint32_t(d.players.size()) : uint32_t(d.count));
  for (const PlayerRecordDesc& p : d.players) {
    out.WriteU32(p.key);
    WriteSavedPlayerRecord(out, p, d.version, d.slots);
  }
  out.WriteI32(d.localPlayer);
  if (d.managerVersion >= 2) out.WriteI32(d.placeOfPowerTarget);
  return out.Bytes();
}

std::vector<uint8_t> FogBlock(const FogBlockDesc& d) {
  Z_ByteWriter out;
  for (uint8_t f : d.flags) out.WriteU8(f);
  for (uint32_t w : d.words) out.WriteU32(w);
  out.WriteU32(d.bitmapCount < 0 ? uint32_t(d.bitmap.size()) : uint32_t(d.bitmapCount));
  for (uint32_t w : d.bitmap) out.WriteU32(w);
  // Multiplied in 64 bits so that a large slot count does not wrap. A short share table is filled
  // up with zeros and entries past slots x slots are ignored, so the size depends on slots alone.
  const uint64_t entries = uint64_t(d.slots) * d.slots;
  for (uint64_t i = 0; i < entries; ++i) out.WriteU32(i < d.share.size() ? d.share[i] : 0);
  if (d.version < 3) {
    out.WriteU32(d.oldWordCount < 0 ? uint32_t(d.oldWords.size()) : uint32_t(d.oldWordCount));
    for (uint32_t w : d.oldWords) out.WriteU32(w);
  }
  for (const std::vector<uint32_t>& list : d.lists) {
    // The count override reaches just the first of the 33 lists, again found by address; the
    // others state their real size. The reveal lists below work the same way.
    const bool first = &list == &d.lists[0];
    out.WriteU32(first && d.firstListCount >= 0 ? uint32_t(d.firstListCount) : uint32_t(list.size()));
    for (uint32_t h : list) out.WriteU32(h);
  }
  if (d.version >= 2)
    for (const std::vector<FogBlockDesc::Reveal>& list : d.reveals) {
      const bool first = &list == &d.reveals[0];
      out.WriteU32(first && d.firstRevealCount >= 0 ? uint32_t(d.firstRevealCount) : uint32_t(list.size()));
      for (const FogBlockDesc::Reveal& r : list) {
        out.WriteU16(r.radius);
        out.WriteF32(r.x);
        out.WriteF32(r.y);
      }
    }
  return out.Bytes();
}

// Call this with the same descriptions the two bodies are built from. The slot count is taken from
// players, so fog.slots has to be equal to it; the same capacity also sets how many slots
// BuildSavedGame writes in the game record.
void SetPlayerAndFogVersions(SavedGameDesc& d, const PlayerBlockDesc& players, const FogBlockDesc& fog) {
  d.tableWords[126] = players.version;
  d.tableWords[127] = players.managerVersion;
  d.tableWords[99] = fog.version;
  d.capacities[0] = players.slots;
}

// The record has to be built for the exact position it will be written at, since its marker and
// trailer hold file offsets. After the sections come the 8-byte marker and a 16-byte trailer of
// tag, number and start, so the start can be found from the end of the file.
std::vector<uint8_t> ContinuityRecord(const ContinuityDesc& d, uint64_t base) {
  Z_ByteWriter out;
  out.WriteBytes("KCNT", 4);
  out.WriteU32(d.version);
  for (uint32_t draws : d.draws) {
    // Every generator starts afresh from the same seed, so two with equal draw counts are saved in
    // the same state.
    Z_Random r;
    r.Seed(d.seed);
    for (uint32_t i = 0; i < draws; ++i) r.Next();
    r.Save(out);
  }
  out.WriteU32(uint32_t(d.pools.size()));
  for (const ContinuityDesc::Pool& p : d.pools) {
    out.WriteU32(p.id);
    out.WriteU32(uint32_t(p.active.size()));
    for (uint32_t v : p.active) out.WriteU32(v);
    out.WriteU32(uint32_t(p.free.size()));
    for (uint32_t v : p.free) out.WriteU32(v);
    // No count is written for these words; a reader has to take it from the free list, so both
    // need the same length.
    for (uint32_t v : p.words) out.WriteU32(v);
  }
  out.WriteU32(uint32_t(d.sections.size()));
  for (const auto& [id, bytes] : d.sections) {
    out.WriteU32(id);
    out.WriteU32(uint32_t(bytes.size()));
    out.WriteBytes(bytes.data(), bytes.size());
  }
  // The writer here starts at 0, so base is added to make this a file offset: with base 5000 and
  // 300 bytes written, the marker is 5300.
  out.WriteU64(base + out.Size());
  out.WriteBytes("KCNT", 4);
  out.WriteU32(1);
  out.WriteU64(d.start < 0 ? base : uint64_t(d.start));
  return out.Bytes();
}

// Block 7 stands between 13 and 14; everything else is in number order. Both the write order and
// the file offsets in markers follow from this list.
const std::array<uint32_t, 21>& SavedGameBlockOrder() {
  static const std::array<uint32_t, 21> order = {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 7, 14, 15, 16, 17, 18, 19, 20};
  return order;
}

void WriteGameRecord(Z_ByteWriter& out, const GameRecordDesc& d, bool inlineVersions) {
  if (inlineVersions) out.WriteU32(d.version);
  WriteEngineString(out, d.mapName);
  WriteEngineString(out, d.scriptName);
  WriteEngineString(out, d.replayName);
  out.WriteU32(d.seed);
  out.WriteU32(d.startTurn);
  out.WriteU8(d.recordReplay);
  out.WriteU8(d.scriptedResources);
  out.WriteU32(d.gameSpeed);
  out.WriteU32(d.slotCount);
  out.WriteU32(d.gameType);
  out.WriteU16(d.timeLimit);
  out.WriteU32(d.startingResources);
  out.WriteU32(d.fateAcquisition);
  for (uint8_t o : d.options) out.WriteU8(o);
  // Writes slotsWritten slots whatever slotCount says. Missing ones are filled with default slots
  // and surplus ones dropped; with two given and ten to write, eight are defaults.
  for (uint32_t i = 0; i < d.slotsWritten; ++i) {
    const SavedGameSlotDesc slot = i < d.slots.size() ? d.slots[i] : SavedGameSlotDesc{};
    out.WriteU32(slot.value);
    WriteSlot(out, slot, d.slotVersion, inlineVersions);
  }
  if (d.version >= 2) out.WriteU8(d.timeLimitOn);
}

// Keeps in step with WriteGameRecord without inline versions: a field added there has to be added
// to the sums here. Returns false as soon as the data runs out, and sets mode only on success.
bool SkipSavedGameRecord(Z_ByteReader& in, uint32_t slots, uint32_t* mode) {
  auto skipString = [&in] {
    uint8_t narrow = 0;
    uint32_t count = 0;
    // Widened before doubling, so that a huge count from a damaged file fails in Skip and does not
    // wrap to a small step. The flag byte is read but not acted on, so text is taken as two bytes
    // per character.
    return in.ReadU8(narrow) && in.ReadU32(count) && in.Skip(uint64_t(count) * 2);
  };
  for (int i = 0; i < 3; ++i)
    if (!skipString()) return false;
  // The 36 bytes from the seed to the last of the four options, in the order they are written.
  if (!in.Skip(4 + 4 + 1 + 1 + 4 + 4 + 4 + 2 + 4 + 4 + 4)) return false;
  for (uint32_t i = 0; i < slots; ++i)
    if (!in.Skip(4) || !skipString() || !in.Skip(1 + 1 + 4 + 4 + 4 + 1 + 4 + 4 + 4 + 4 + 1 + 4)) return false;
  uint32_t word = 0;
  // The one byte skipped is the time-limit flag that version 2 records end with.
  if (!in.Skip(1) || !in.ReadU32(word)) return false;
  if (mode) *mode = word;
  return true;
}

void AddDefaultLaterBlocks(SavedGameDesc& d) {
  AddObjectBlock(d);
  AddBuildingsBlock(d);  // block 13
  AddSelectionAndMouseBlocks(d);  // blocks 14 and 17
  AddSceneryAndAudioBlocks(d);  // blocks 15 and 19
  AddCameraBlock(d);  // block 8
  AddPowersBlock(d);  // block 9
  AddComputerPlayersBlock(d);  // block 7
  AddScriptClockAndInterfaceBlocks(d);  // blocks 16, 18 and 20
}

// Positions are read from the growing output, so any part that changes size moves the markers
// after it; a body that holds offsets must therefore come through blocksAt, which is called at its
// final place.
std::vector<uint8_t> BuildSavedGame(const SavedGameDesc& d) {
  Z_ByteWriter out;
  out.WriteBytes("ZRVK", 4);
  out.WriteBytes("KSTV", 4);
  out.WriteF32(d.headerVersion);
  out.WriteU32(d.saveVersion);
  if (d.saveVersion >= 6) out.WriteBytes(d.guid.data(), d.guid.size());
  out.WriteU32(d.tableVersion);
  for (const std::vector<TableEntry>& group : TableGroups()) {
    for (const TableEntry& e : group) {
      if (d.tableVersion < e.from) continue;
      uint32_t value = ProgramWord(e.word);
      // Words 7 and 8 follow the record being written, as its bytes carry no versions themselves.
      // An entry in tableWords still wins, but it changes just the number in the table and not how
      // the record is laid out.
      if (e.word == 7) value = d.record.version;
      if (e.word == 8) value = d.record.slotVersion;
      const auto it = d.tableWords.find(e.word);
      out.WriteU32(it == d.tableWords.end() ? value : it->second);
    }
    WriteMarker(out);
  }
  for (uint32_t c : d.capacities) out.WriteU32(c);
  GameRecordDesc record = d.record;
  // A reader takes the number of slots from the first capacity, so that value replaces whatever
  // the description asked for. The copy leaves the caller's description as it was.
  record.slotsWritten = d.capacities[0];
  WriteGameRecord(out, record, false);
  out.WriteU32(d.gameMode);
  WriteMarker(out);
  for (uint32_t block : SavedGameBlockOrder()) {
    // Save versions 2 and 3 get the zeros, their marker and then a bare marker for block 20;
    // version 4 gets the zeros and the block's body; version 5 on has the body without the zeros.
    if (block == 20 && d.saveVersion >= 2 && d.saveVersion <= 4) {
      out.WriteZeros(128);
      WriteMarker(out);
    }
    const auto placed = d.blocksAt.find(block);
    const auto it = d.blocks.find(block);
    const bool onlyMarker = block == 20 && d.saveVersion < 4;
    if (!onlyMarker && placed != d.blocksAt.end() && placed->second) {
      // The body is given the position of its first byte. An empty function in blocksAt counts as
      // not given, and the fixed bytes in blocks are used.
      const std::vector<uint8_t> body = placed->second(d, out.Size());
      out.WriteBytes(body.data(), body.size());
    } else if (!onlyMarker && it != d.blocks.end()) {
      out.WriteBytes(it->second.data(), it->second.size());
    }
    WriteMarker(out);
  }
  if (d.withContinuity) {
    // Built after the last block's marker is out, so that the base passed in is where the record
    // really starts.
    const std::vector<uint8_t> record = ContinuityRecord(d.continuity, out.Size());
    out.WriteBytes(record.data(), record.size());
  }
  return out.Bytes();
}

// Padding with absent rows up to 146 makes the next two rows added 146 and 147. This needs a
// key-action table of at most 146 rows; in a longer one the two actions land further on.
void AddDemoQuickSaveKeys(KitDatabase& db) {
  constexpr uint32_t kQuickSaveAction = 146;
  constexpr int32_t kF5 = 0x3F, kF9 = 0x43;
  while (db.RecordCount(21) < kQuickSaveAction) db.AddAbsent<21>();
  for (int32_t key : {kF5, kF9}) {
    // Taken before the key code is added, so it is the index the new row will get: with 12 rows
    // present, F5 is row 12 and F9 row 13.
    const int32_t index = static_cast<int32_t>(db.RecordCount(141));
    db.Add<141>().value1 = DatabaseValue::FromInt(key);
    auto& action = db.Add<21>();
    action.defaultKeyIndex = index;
    action.defaultModifierIndex = -1;
    action.contextCode = u"A";
  }
}

// The sides are fixed by clearing randomSide, which is set by default; the human keeps the default
// side 1 and the computer takes 2. The other slots are left to WriteGameRecord's filling.
GameRecordDesc DemoGameRecord() {
  GameRecordDesc r;
  SavedGameSlotDesc human;
  human.name = u"Player";
  human.inUse = 1;
  human.ready = 1;
  human.randomSide = 0;
  human.colour = 1;
  human.kind = 3;
  SavedGameSlotDesc computer;
  computer.name = u"AI Player";
  computer.inUse = 1;
  computer.ready = 1;
  computer.side = 2;
  computer.randomSide = 0;
  computer.colour = 0;
  computer.kind = 1;
  computer.computerDifficulty = 1;
  r.slots = {human, computer};
  return r;
}

}  // namespace kit
