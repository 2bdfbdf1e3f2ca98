// Saving and restoring the players (block 5 of a saved game) and what their
// record does not hold (a section of the continuity record).
#include <cmath>
#include <vector>

#include "buildings/BuildingPlacementValidator.h"
#include "buildings/Player.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"

namespace {

// The version table's words of the player record and of the manager.
constexpr uint32_t kPlayerVersionWord = 126;
constexpr uint32_t kManagerVersionWord = 127;
constexpr uint32_t kSavedPlayers = uint32_t(Player::kPlayerCount);
// A map point: three floats and one word.
constexpr uint32_t kPlayerVectorBytes = 16;
// One history entry of each list: amount and time, food then ore.
constexpr uint32_t kIncomeEntryBytes = 16;

// Holding area between Parse and Restore, so a block can be checked to its end before live players
// are touched. hasTarget stays false for manager version 1, which stores no target.
struct SavedPlayers {
  std::vector<Player::Saved> records;
  int32_t localPlayer = 0;
  int32_t placeOfPowerTarget = -1;
  bool hasTarget = false;
};
// One shared instance: Parse fills it, Restore and SettleRestored read it, DiscardParsed empties
// it.
SavedPlayers& ParsedPlayerBlock() {
  static SavedPlayers parsed;
  return parsed;
}

// Records the reason and returns false, so that a check in Player::Parse can fail in one
// statement.
bool PlayerFails(const char*& check, const char* what) {
  check = what;
  return false;
}

void WritePlayerVector(Z_ByteWriter& out, const Z_Vector& v) {
  out.WriteF32(v.x);
  out.WriteF32(v.y);
  out.WriteF32(v.z);
  out.WriteF32(v.w);
}

// Read results are ignored here; the caller has to ask in.Ok() afterwards.
void ReadPlayerVector(Z_ByteReader& in, Z_Vector& v) {
  in.ReadF32(v.x);
  in.ReadF32(v.y);
  in.ReadF32(v.z);
  in.ReadF32(v.w);
}

bool FiniteVector(const Z_Vector& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w);
}

// Stands in for a technique array whose content is not kept: the right number of bits, all clear,
// so the layout holds its place.
void WriteClearTechniqueBits(Z_ByteWriter& out, uint32_t bits) {
  Z_BitArray clear;
  clear.Allocate(bits);
  clear.Save(out);
}

// The indices must stay below 30, but the count may equal it, as a full ring holds 30 entries.
bool ValidIncomeHistory(const Player::IncomeHistory& h) {
  return h.newest < Player::kHistorySize && h.oldest < Player::kHistorySize && h.count <= Player::kHistorySize;
}

// Two lists of words that records before version 4 hold: read and dropped.
bool SkipOldPlayerLists(Z_ByteReader& in) {
  for (int list = 0; list < 2; ++list) {
    uint32_t count = 0;
    if (!in.ReadU32(count) || !in.CanRead(count, 4)) return false;
    // The product is widened to 64 bits so that a large count cannot wrap it.
    in.Skip(uint64_t(count) * 4);
  }
  return true;
}

}  // namespace

// Player::Parse reads these fields in the same order, so both must change together. Fields added
// by later record versions sit at the end in version order, which lets an older record simply stop
// earlier.
void Player::Save(Z_ByteWriter& out) const {
  statistics.Save(out);
  out.WriteI32(index);
  out.WriteU32(neutralMask);
  out.WriteU32(allianceMask);
  out.WriteU8(active);
  out.WriteU8(computer);
  out.WriteU8(defeated);
  out.WriteU32(colour);
  name.Save(out);
  out.WriteI32(side);
  WritePlayerVector(out, startPosition);
  out.WriteU8(hadBuilding);
  out.WriteU8(hasBuildingNow);
  out.WriteU8(hasUnitNow);
  out.WriteI32(techniqueLevel);
  out.WriteI32(countdownState);
  out.WriteI32(countdownRemaining);
  // The order inside the braces is the file order, and Parse repeats it with pointers.
  for (uint32_t v : {food, ore, powerUnits, populationUsed, foodCap, oreCap, populationCapEffective}) out.WriteU32(v);
  out.WriteF32(powerStore);
  out.WriteU32(lastUpdateTime);
  WritePlayerVector(out, areaCentre);
  out.WriteU8(hasArea);
  out.WriteF32(areaRadius);
  // The slot count is stored so that a reader with another ring size can step over the difference.
  // Food and ore entries alternate: 30 x 2 x 8 = 480 bytes.
  out.WriteU32(kHistorySize);
  for (uint32_t i = 0; i < kHistorySize; ++i)
    for (const IncomeHistory* h : {&foodHistory, &oreHistory}) {
      out.WriteU32(h->slots[i].amount);
      out.WriteU32(h->slots[i].time);
    }
  // Both index sets come first and both sums after them, not one whole list after the other.
  for (const IncomeHistory* h : {&foodHistory, &oreHistory}) {
    out.WriteU32(h->newest);
    out.WriteU32(h->oldest);
    out.WriteU32(h->count);
  }
  out.WriteU32(foodHistory.sum);
  out.WriteU32(oreHistory.sum);
  // The researched techniques at their count, whatever the array holds now.
  Z_BitArray techniques;
  techniques.Allocate(kSavedTechniqueBits[0]);
  for (uint32_t t = 0; t < kTechniqueCount; ++t)
    if (HasTechnique(int32_t(t))) techniques.Set(t, true);
  techniques.Save(out);
  // Parse loads these two arrays only to move past them.
  WriteClearTechniqueBits(out, kSavedTechniqueBits[1]);
  WriteClearTechniqueBits(out, kSavedTechniqueBits[2]);
  out.WriteU32(uint32_t(kMapPointCount));
  for (const MapPoint& m : mapPoints) {
    out.WriteF32(m.x);
    out.WriteF32(m.y);
    out.WriteF32(m.z);
    out.WriteU32(m.word);
  }
  // From here on the fields follow the version that introduced them: 2, 3, 5, 6, 7, 8 for two
  // fields, 9 and 10. Version 4 added none but dropped two lists.
  out.WriteU8(countdownEnabled);
  out.WriteI32(placeOfPowerScore);
  out.WriteU32(populationCapRaw);
  out.WriteU8(ownsPlaceOfPower);
  out.WriteU8(groupMovementOption);
  out.WriteI32(indexCopy);
  out.WriteU8(created);
  out.WriteI32(team);
  out.WriteU32(pausesUsed);
}

// Fills only the staging record, never a live player. Runs of reads go unchecked and in.Ok() is
// asked at intervals, before values are used as counts or indices. On failure check names the
// reason, which PlayerManager::Parse reports.
bool Player::Parse(Z_ByteReader& in, uint32_t version, uint32_t slots, Saved& s, const char*& check) {
  // Fields that an older version lacks keep the values set here, and the technique words must
  // start clear because bits are only added to them.
  s = Saved{};
  if (!s.statistics.Load(in, slots)) return PlayerFails(check, "the file ends inside a player's statistics");
  in.ReadI32(s.index);
  in.ReadU32(s.neutralMask);
  in.ReadU32(s.allianceMask);
  in.ReadU8(s.active);
  in.ReadU8(s.computer);
  in.ReadU8(s.defeated);
  in.ReadU32(s.colour);
  if (!in.Ok() || !s.name.Load(in)) return PlayerFails(check, "a player's name does not read");
  in.ReadI32(s.side);
  ReadPlayerVector(in, s.startPosition);
  in.ReadU8(s.hadBuilding);
  in.ReadU8(s.hasBuildingNow);
  in.ReadU8(s.hasUnitNow);
  in.ReadI32(s.techniqueLevel);
  in.ReadI32(s.countdownState);
  in.ReadI32(s.countdownRemaining);
  for (uint32_t* v : {&s.food, &s.ore, &s.powerUnits, &s.populationUsed, &s.foodCap, &s.oreCap,
                      &s.populationCapEffective})
    in.ReadU32(*v);
  in.ReadF32(s.powerStore);
  in.ReadU32(s.lastUpdateTime);
  ReadPlayerVector(in, s.areaCentre);
  in.ReadU8(s.hasArea);
  in.ReadF32(s.areaRadius);
  uint32_t entries = 0;
  // Tested before the range checks, so a file that ends here is reported as cut short and not as
  // holding a bad side.
  if (!in.ReadU32(entries)) return PlayerFails(check, "the file ends inside a player");
  // Player 9 is Nature, of no side; -1 is none.
  if (s.side < -1 || s.side > 2) return PlayerFails(check, "a player's side is outside -1..2");
  if (s.countdownState < 0 || s.countdownState > 2) return PlayerFails(check, "a player's countdown state is outside 0..2");
  if (!std::isfinite(s.powerStore)) return PlayerFails(check, "a player's power store is not finite");
  if (!FiniteVector(s.areaCentre) || !std::isfinite(s.areaRadius))
    return PlayerFails(check, "a player's area centre or radius is not finite");
  // Bounds the loop below by the bytes left: 1000 entries need 16000 bytes. The count may still
  // differ from 30.
  if (!in.CanRead(entries, kIncomeEntryBytes)) return PlayerFails(check, "a player's history count is beyond the bytes left");
  // Every stored entry is read even when it is not kept, as the fields after the list would
  // otherwise be read from the wrong place. With fewer than 30, the remaining slots keep their
  // initial values.
  for (uint32_t i = 0; i < entries; ++i)
    for (IncomeHistory* h : {&s.foodHistory, &s.oreHistory}) {
      Income entry;
      in.ReadU32(entry.amount);
      in.ReadU32(entry.time);
      // Entries past the lists' 30 are dropped.
      if (i < kHistorySize) h->slots[i] = entry;
    }
  for (IncomeHistory* h : {&s.foodHistory, &s.oreHistory}) {
    in.ReadU32(h->newest);
    in.ReadU32(h->oldest);
    in.ReadU32(h->count);
  }
  in.ReadU32(s.foodHistory.sum);
  in.ReadU32(s.oreHistory.sum);
  if (!in.Ok()) return PlayerFails(check, "the file ends inside a player");
  // The lists are rings of 30: a newest or oldest index past them, or more
  // than 30 entries, would read and write beyond them.
  if (!ValidIncomeHistory(s.foodHistory) || !ValidIncomeHistory(s.oreHistory))
    return PlayerFails(check, "a player's history index is outside 0..29 or its count above 30");
  Z_BitArray bits;
  if (!bits.Load(in)) return PlayerFails(check, "a player's technique bits do not read");
  // Stops at the shorter of the two counts, so arrays of another size are accepted. Bit 37 goes to
  // word 1, bit 5 (37 >> 5 and 37 & 31).
  for (uint32_t t = 0; t < kTechniqueCount && t < bits.BitCount(); ++t)
    if (bits.Test(t)) s.techniques[t >> 5] |= 1u << (t & 31u);
  // The second array is loaded and dropped. The order matters for old records: before version 4
  // the two word lists lie between this array and the third.
  if (!bits.Load(in)) return PlayerFails(check, "a player's technique bits do not read");
  if (version < 4 && !SkipOldPlayerLists(in)) return PlayerFails(check, "a player's old lists are beyond the bytes left");
  if (!bits.Load(in)) return PlayerFails(check, "a player's technique bits do not read");
  uint32_t vectors = 0;
  if (!in.ReadU32(vectors)) return PlayerFails(check, "the file ends inside a player");
  if (!in.CanRead(vectors, kPlayerVectorBytes)) return PlayerFails(check, "a player's vector count is beyond the bytes left");
  // Extra points are read too, to keep the position right for the fields that follow.
  for (uint32_t i = 0; i < vectors; ++i) {
    MapPoint m;
    in.ReadF32(m.x);
    in.ReadF32(m.y);
    in.ReadF32(m.z);
    in.ReadU32(m.word);
    // Vectors past the nine are dropped.
    if (i < uint32_t(kMapPointCount)) s.mapPoints[i] = m;
  }
  // A version 7 record, for example, ends after groupMovementOption; indexCopy, created, team and
  // pausesUsed then keep their initial values.
  if (version >= 2) in.ReadU8(s.countdownEnabled);
  if (version >= 3) in.ReadI32(s.placeOfPowerScore);
  if (version >= 5) in.ReadU32(s.populationCapRaw);
  if (version >= 6) in.ReadU8(s.ownsPlaceOfPower);
  if (version >= 7) in.ReadU8(s.groupMovementOption);
  if (version >= 8) {
    in.ReadI32(s.indexCopy);
    in.ReadU8(s.created);
  }
  if (version >= 9) in.ReadI32(s.team);
  if (version >= 10) in.ReadU32(s.pausesUsed);
  if (!in.Ok()) return PlayerFails(check, "the file ends inside a player");
  // A defeated player is in team 10.
  if (s.team < -1 || s.team > 10) return PlayerFails(check, "a player's team is outside -1..10");
  return true;
}

// Copies a checked record into the live player without testing it again, so it relies on
// Player::Parse having succeeded. Clear comes first because it would otherwise undo the values set
// below.
void Player::Restore(const Saved& s) {
  Clear();
  statistics = s.statistics;
  index = s.index;
  indexCopy = s.indexCopy;
  neutralMask = s.neutralMask;
  allianceMask = s.allianceMask;
  active = s.active;
  created = s.created;
  computer = s.computer;
  defeated = s.defeated;
  colour = s.colour;
  team = s.team;
  side = s.side;
  startPosition = s.startPosition;
  name = s.name;
  hadBuilding = s.hadBuilding;
  hasBuildingNow = s.hasBuildingNow;
  hasUnitNow = s.hasUnitNow;
  techniqueLevel = s.techniqueLevel;
  countdownState = s.countdownState;
  countdownRemaining = s.countdownRemaining;
  lastUpdateTime = s.lastUpdateTime;
  powerUnits = s.powerUnits;
  powerStore = s.powerStore;
  food = s.food;
  ore = s.ore;
  foodCap = s.foodCap;
  oreCap = s.oreCap;
  populationCapRaw = s.populationCapRaw;
  populationCapEffective = s.populationCapEffective;
  populationUsed = s.populationUsed;
  areaRadius = s.areaRadius;
  areaCentre = s.areaCentre;
  foodHistory = s.foodHistory;
  oreHistory = s.oreHistory;
  // The reverse of the packing in Parse: bit 5 of word 1 sets technique 37.
  researchedTechniques.Allocate(kTechniqueCount);
  for (uint32_t t = 0; t < kTechniqueCount; ++t)
    if (s.techniques[t >> 5] >> (t & 31u) & 1u) researchedTechniques.Set(t, true);
  pausesUsed = s.pausesUsed;
  placeOfPowerScore = s.placeOfPowerScore;
  for (int32_t i = 0; i < kMapPointCount; ++i) mapPoints[i] = s.mapPoints[i];
  hasArea = s.hasArea;
  countdownEnabled = s.countdownEnabled;
  ownsPlaceOfPower = s.ownsPlaceOfPower;
  groupMovementOption = s.groupMovementOption;
  // The old validator is released before its pointer is replaced. Create takes the player's index,
  // so this must follow the assignment of index above.
  BuildingPlacementValidator::Release(placementValidator);
  placementValidator = BuildingPlacementValidator::Create(index);
}

// Each record is preceded by its index as a key, which repeats the one inside the record; Parse
// compares the two. Records follow the active list, and Restore adds the players back in that
// order.
void PlayerManager::Save(Z_ByteWriter& out) {
  out.WriteU32(activeList.Count());
  for (auto* n = activeList.Head(); n; n = n->next) {
    out.WriteI32(n->value->index);
    n->value->Save(out);
  }
  out.WriteI32(localPlayer);
  out.WriteI32(placeOfPowerTarget);
}

// Only stages the block; live players stay as they are until Restore. After a false result the
// staged data may be incomplete and remains until DiscardParsed or the next Parse.
bool PlayerManager::Parse(Z_ByteReader& in) {
  SavedPlayers& p = ParsedPlayerBlock();
  p = SavedPlayers{};
  const char* check = nullptr;
  // The detailed reason from Player::Parse, when there is one, takes precedence over the general
  // text passed in. Plain false returns below report no reason from here.
  auto fails = [&check](const char* what) {
    SaveGameBlocks::Fail(check ? check : what);
    return false;
  };
  // A word of 0 (a table without it) reads as the first version.
  uint32_t managerVersion = SaveGameHeader::Word(kManagerVersionWord);
  uint32_t playerVersion = SaveGameHeader::Word(kPlayerVersionWord);
  if (managerVersion == 0) managerVersion = 1;
  if (playerVersion == 0) playerVersion = 1;
  if (managerVersion > kSavedVersion) return fails("the player-manager version is newer than this program's");
  if (playerVersion > Player::kSavedVersion) return fails("the player version is newer than this program's");
  const uint32_t slots = SaveGame::Capacity(SaveGame::kPlayerSlotCapacity);
  uint32_t count = 0;
  if (!in.ReadU32(count)) return false;
  // Comes before the resize so that a damaged count cannot size the list.
  if (count > kSavedPlayers) return fails("more than 10 players");
  p.records.resize(count);
  // Serves twice: it catches a player stored twice, and later shows whether the local player was
  // among those loaded.
  bool seen[kSavedPlayers] = {};
  for (Player::Saved& record : p.records) {
    uint32_t key = 0;
    if (!in.ReadU32(key)) return false;
    if (key >= kSavedPlayers) return fails("a player index is outside 0..9");
    if (seen[key]) return fails("a player is stored twice");
    seen[key] = true;
    if (!Player::Parse(in, playerVersion, slots, record, check)) return fails("a player does not read");
    // Restore uses record.index to pick the live slot. Equality with the key, already tested for
    // range and repeats, makes that index valid and unique.
    if (record.index != int32_t(key)) return fails("a player record's index is not its key");
  }
  if (!in.ReadI32(p.localPlayer)) return false;
  // The range tests must come first, as the value then indexes seen.
  if (p.localPlayer < 0 || p.localPlayer >= int32_t(kSavedPlayers) || !seen[p.localPlayer])
    return fails("the local player names no loaded player");
  if (managerVersion >= 2) {
    if (!in.ReadI32(p.placeOfPowerTarget)) return false;
    if (p.placeOfPowerTarget < -1 || p.placeOfPowerTarget >= int32_t(kSavedPlayers))
      return fails("the place-of-power target is outside -1..9");
    // Tells Restore that the target came from the file; without it Restore sets -1.
    p.hasTarget = true;
  }
  return true;
}

// Existing players are destroyed before the slots are refilled, so players missing from the save
// do not linger. The staged block is kept, so the same data can be restored again until it is
// discarded.
bool PlayerManager::Restore() {
  const SavedPlayers& p = ParsedPlayerBlock();
  DestroyPlayers();
  for (const Player::Saved& record : p.records) {
    Player& player = players[record.index];
    player.Restore(record);
    AddToActiveList(record.index);
  }
  localPlayer = p.localPlayer;
  placeOfPowerTarget = p.hasTarget ? p.placeOfPowerTarget : -1;
  return true;
}

void PlayerManager::SettleRestored() {
  // With nothing staged, Restore would destroy the current players and add none, so it must not
  // run.
  if (ParsedPlayerBlock().records.empty()) return;
  Restore();
  DiscardParsed();
}

// After this SettleRestored does nothing until another block is parsed.
void PlayerManager::DiscardParsed() { ParsedPlayerBlock() = SavedPlayers{}; }

// ---- the continuity section ----

namespace {

constexpr uint32_t kSavedGearBits = Player::kBattleGearTypeCount;
// Rounds up to whole words: 32 bits need one word, 33 need two.
constexpr uint32_t kSavedGearWords = (kSavedGearBits + 31) / 32;

struct SavedPlayerRest {
  uint32_t index = 0;
  uint32_t noticeAccumulator = 0;
  uint32_t gear[kSavedGearWords] = {};
  uint32_t retrainTime[Player::kUnitTypeCount] = {};
  int32_t turnDeadline = -1;
  uint32_t stallCount = 0;
  int32_t matchOutcome = -1;
};
// The staging for the continuity section, filled by ParseRest and used up by RestoreRest. Both
// switches start at 1.
struct ParsedPlayerRest {
  std::vector<SavedPlayerRest> players;
  uint8_t requirementChecks = 1, fateAccumulation = 1;
};
ParsedPlayerRest& PlayerRest() {
  static ParsedPlayerRest rest;
  return rest;
}

}  // namespace

// Gear words and retrain times are written without a count, so kBattleGearTypeCount and
// kUnitTypeCount are part of the layout; a change to either that alters the number of words moves
// everything after them. ParseRest reads the same order.
void PlayerManager::SaveRest(Z_ByteWriter& out) {
  out.WriteU8(requirementChecks);
  out.WriteU8(fateAccumulation);
  out.WriteU32(activeList.Count());
  for (auto* n = activeList.Head(); n; n = n->next) {
    const Player& p = *n->value;
    out.WriteI32(p.index);
    out.WriteU32(p.countdownNoticeAccumulator);
    // Packs the gear 32 bits to a word. Types beyond the player's current array are written as 0,
    // so the array may be shorter than kSavedGearBits.
    for (uint32_t w = 0; w < kSavedGearWords; ++w) {
      uint32_t word = 0;
      for (uint32_t b = 0; b < 32 && w * 32 + b < kSavedGearBits; ++b)
        if (w * 32 + b < p.purchasedBattleGear.BitCount() && p.purchasedBattleGear.Test(w * 32 + b)) word |= 1u << b;
      out.WriteU32(word);
    }
    for (uint32_t t : p.retrainTime) out.WriteU32(t);
    out.WriteI32(p.turnDeadline);
    out.WriteU32(p.stallCount);
    out.WriteI32(p.matchOutcome);
  }
}

// Stages the section without touching live players. It has no version word of its own here, so the
// bytes have to match SaveRest exactly.
bool PlayerManager::ParseRest(Z_ByteReader& in) {
  ParsedPlayerRest& r = PlayerRest();
  r = ParsedPlayerRest{};
  uint32_t count = 0;
  if (!in.ReadU8(r.requirementChecks) || !in.ReadU8(r.fateAccumulation) || !in.ReadU32(count)) return false;
  if (count > kSavedPlayers) return false;
  r.players.resize(count);
  for (SavedPlayerRest& p : r.players) {
    in.ReadU32(p.index);
    in.ReadU32(p.noticeAccumulator);
    for (uint32_t& w : p.gear) in.ReadU32(w);
    for (uint32_t& t : p.retrainTime) in.ReadU32(t);
    in.ReadI32(p.turnDeadline);
    in.ReadU32(p.stallCount);
    in.ReadI32(p.matchOutcome);
    // The index was written signed and is read unsigned, so -1 arrives as 4294967295 and this one
    // comparison rejects it too.
    if (!in.Ok() || p.index >= kSavedPlayers) return false;
  }
  return true;
}

// Needs the players already in place, so Restore has to run first. All indices are looked up
// before anything is assigned, so a missing player makes it fail with no live value changed.
bool PlayerManager::RestoreRest() {
  const ParsedPlayerRest& r = PlayerRest();
  // The section belongs to the players the block restored.
  for (const SavedPlayerRest& p : r.players)
    if (!GetPlayer(int32_t(p.index))) return false;
  requirementChecks = r.requirementChecks;
  fateAccumulation = r.fateAccumulation;
  for (const SavedPlayerRest& p : r.players) {
    Player& player = players[p.index];
    player.countdownNoticeAccumulator = p.noticeAccumulator;
    // Only grows the array; a larger one keeps its size, and its bits past kSavedGearBits are not
    // touched.
    if (player.purchasedBattleGear.BitCount() < kSavedGearBits) player.purchasedBattleGear.Resize(kSavedGearBits, false);
    // Writes zeros as well as ones, so gear the save does not list is removed. Type 40 comes from
    // word 1, bit 8.
    for (uint32_t b = 0; b < kSavedGearBits; ++b) player.purchasedBattleGear.Set(b, p.gear[b >> 5] >> (b & 31u) & 1u);
    for (int32_t t = 0; t < Player::kUnitTypeCount; ++t) player.retrainTime[t] = p.retrainTime[t];
    player.turnDeadline = p.turnDeadline;
    player.stallCount = p.stallCount;
    player.matchOutcome = p.matchOutcome;
  }
  // Emptied on success only. A further call without a new ParseRest would find no players and set
  // both switches to 1.
  PlayerRest() = ParsedPlayerRest{};
  return true;
}
