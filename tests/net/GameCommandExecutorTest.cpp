/*
 * Feeds hand-built packets to the executor as if a player had sent them, and checks which records
 * took effect and whether the sender stays in the game. A packet is a run of records, each a
 * 16-bit opcode with its fields, followed by a 32-bit sync word. The executor steps over the
 * records by their lengths and acts for the current player of the TurnBuffer, which must be set
 * first. A record that cannot be walked, or a handler that returns false, stops the walk and drops
 * the sender, while the records before it stay in effect.
 */
#include "net/GameCommandExecutor.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/Z_BitArray.h"
#include "tests/net/GameCommandTestSupport.h"

using namespace cmdtest;

namespace {

// Player 1 executes (a peer, so a failed walk drops it); player 0 is this machine.
class GameCommandExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    StartSession(1, 3, nullptr);
    // The packet itself does not name its sender; the executor takes it from here.
    TurnBuffer::Instance().currentPlayer = 1;
  }
  void TearDown() override {
    TurnBuffer::Instance().currentPlayer = -1;
    // Handlers are static and would stay installed for later tests. SetHandler refuses the
    // executor's own opcodes, so running over the whole range does no harm.
    for (uint16_t op = 0; op < GameCommandExecutor::kOpcodeCount; ++op) GameCommandExecutor::SetHandler(op, nullptr);
    StopSession();
  }
  // Runs records + sync word for player 1; true when the walk succeeded.
  bool Run(const std::vector<uint8_t>& records, uint32_t word = 0x12345678) {
    // The sync word goes last, behind the records, so an empty record list still makes a valid
    // packet of four bytes.
    std::vector<uint8_t> packet = Bytes().Add(records).U32(word).Get();
    uint32_t out = 0;
    bool ok = GameCommandExecutor::ExecuteGameCommands(packet.data(), uint32_t(packet.size()), out);
    // Checked for failed walks as well: the executing mark must be taken back on each way out.
    EXPECT_FALSE(TurnBuffer::IsExecuting());
    if (ok) {
      EXPECT_EQ(out, word);
    }
    return ok;
  }
  bool Dropped() const { return !PlayerManager::players[1].active; }
  // Selects one unit and one building, so a test can tell which records ran: opcode 3 clears the
  // units and opcode 5 the building.
  void SelectSomething() {
    SelectionManager::AddToPlayerSelection(1, pools.Unit(0));
    SelectionManager::SetPlayerSelectedBuilding(1, pools.Building(0));
  }
  // Built before SetUp and destroyed after TearDown, so the handles can be looked up for as long
  // as the session runs.
  LivePools pools;
};

TEST_F(GameCommandExecutorTest, APacketOfOnlyTheSyncWordRunsNothing) {
  SelectSomething();
  EXPECT_TRUE(Run({}, 0xCAFEF00D));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 1u);
  EXPECT_FALSE(Dropped());
}

TEST_F(GameCommandExecutorTest, SelectionRecordsChangeOnlyTheExecutingPlayer) {
  // Gives player 0 a selection of its own, which the records of player 1 must leave at one unit.
  SelectionManager::AddToPlayerSelection(0, pools.Unit(5));
  ASSERT_TRUE(Run(Bytes()
                      .U16(0).U32(pools.Unit(1))
                      .U16(0).U32(pools.Unit(2))
                      .U16(0).U32(pools.Unit(2))  // already selected: listed once
                      .U16(2).U32(pools.Unit(1))
                      .U16(4).U32(pools.Building(3))
                      .U16(6).U32(pools.Object(4))
                      .Get()));
  // Units 1 and 2 were added, 2 a second time without effect, then 1 was removed: one unit is left
  // and unit 2 moves up to index 0.
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 1u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedUnit(1, 0), pools.Unit(2));
  EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(1), pools.Building(3));
  EXPECT_EQ(SelectionManager::GetPlayerSelectedObject(1), pools.Object(4));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 1u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(0), object_handle::kNone);

  ASSERT_TRUE(Run(Bytes().U16(3).U16(5).U16(7).Get()));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 0u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(1), object_handle::kNone);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedObject(1), object_handle::kNone);
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 1u);
}

TEST_F(GameCommandExecutorTest, OnlyLiveObjectsOfTheRightKindAreSelected) {
  pools.units[1].SetDeadOrDying(true);
  // Taken before the slot is activated again, which gives the slot a new handle and leaves this
  // one naming an object that is gone.
  ObjectHandle stale = pools.Unit(2);
  pools.units[2].ActivateHandle();  // the slot was reused: the old handle is stale
  ASSERT_TRUE(Run(Bytes()
                      .U16(0).U32(pools.Unit(1))
                      .U16(0).U32(stale)
                      .U16(0).U32(pools.Building(0))  // a building is no unit
                      .U16(4).U32(pools.Unit(0))
                      .U16(6).U32(0xFFFFFFFF)
                      .Get()));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 0u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(1), object_handle::kNone);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedObject(1), object_handle::kNone);
  // A handle that designates nothing makes its record do nothing; it is not a malformed packet, so
  // the player stays.
  EXPECT_FALSE(Dropped());
}

TEST_F(GameCommandExecutorTest, InvalidOpcodesDropTheSenderAfterTheEarlierRecordsRan) {
  // These opcodes have no layout, so the walk cannot know where the next record would start.
  // 0x7FFF is the largest value without the top bit.
  for (uint16_t op : {27, 43, 54, 56, 57, 58, 74, 100, 0x7FFF}) {
    SCOPED_TRACE(std::to_string(op));
    // The previous opcode dropped player 1, so each round needs a new session. The selection
    // follows, because StartSession resets it.
    StartSession(1, 3, nullptr);
    TurnBuffer::Instance().currentPlayer = 1;
    SelectSomething();
    EXPECT_FALSE(Run(Bytes().U16(3).U16(op).Zeros(30).U16(5).Get()));
    EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 0u);  // ran before the bad record
    EXPECT_EQ(SelectionManager::GetPlayerSelectedBuilding(1), pools.Building(0));  // after it: not run
    EXPECT_TRUE(Dropped());
    EXPECT_FALSE(Z_Session::Instance().TakesPart(1));
  }
}

TEST_F(GameCommandExecutorTest, PacketsThatCannotBeWalkedDropTheSender) {
  struct Case {
    const char* name;
    std::vector<uint8_t> packet;  // the whole packet, sync word included
  };
  // Opcode 9 takes 30 bytes, but 12 are there. A set has a header of 8 bytes and one word for each
  // 32 bits begun, so 64 bits need two words where one is given. For 0xFFFFFFFF bits, rounding up
  // by adding 31 in 32-bit arithmetic would wrap to 30 and give no words at all, and the record
  // would seem to fit; the length must be computed wider.
  const Case cases[] = {
      {"empty", {}},
      {"one byte", {1}},
      {"three bytes", {1, 2, 3}},
      {"record cut short", Bytes().U16(9).Zeros(10).U32(0).Get()},
      {"odd byte before the word", Bytes().U16(5).U8(0).U32(0).Get()},
      {"set header cut short", Bytes().U16(1).U16(1).U32(0).U32(0).U32(0).Get()},
      {"set words missing", Bytes().U16(1).U16(1).U32(0).U32(1).U32(64).U32(1).U32(0).Get()},
      {"set bit count beyond any packet", Bytes().U16(1).U16(1).U32(0).U32(1).U32(0xFFFFFFFF).U32(0).Get()},
      {"longer than the work buffer", Bytes().Zeros(1021).U16(3).U8(0).U32(0).Get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StartSession(1, 3, nullptr);
    TurnBuffer::Instance().currentPlayer = 1;
    SelectSomething();
    uint32_t word = 1;
    // Called directly because Run would append a sync word. For the empty packet the data pointer
    // may be null.
    EXPECT_FALSE(GameCommandExecutor::ExecuteGameCommands(c.packet.data(), uint32_t(c.packet.size()), word));
    // A failed walk sets the word to zero, so the caller cannot mistake its old value for a sync
    // word.
    EXPECT_EQ(word, 0u);
    EXPECT_TRUE(Dropped());
    EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 1u);
  }
}

TEST_F(GameCommandExecutorTest, RecordsWithoutAHandlerAreConsumed) {
  SelectSomething();
  // Every opcode with a layout and no built-in effect, at its length, then a deselect-all.
  Bytes records;
  for (uint16_t op = 8; op < GameCommandExecutor::kOpcodeCount; ++op) {
    int32_t fixed = GameCommandExecutor::FixedLength(op);
    // A negative length marks an opcode without a layout. 39 and 72 are left to the test of the
    // reveal record.
    if (fixed < 0 || op == 39 || op == 72) continue;
    // The fixed length includes the two opcode bytes, which are already written, but not a unit
    // set.
    records.U16(op).Zeros(uint32_t(fixed) - 2);
    // The first field says 0 words although two follow: the walk goes by the 33 bits, which take
    // two words.
    if (GameCommandExecutor::HasUnitSet(op)) records.U32(0).U32(33).U32(0).U32(0);
  }
  // Serves as the probe: if one length above were wrong, the walk would read this opcode at the
  // wrong place and the unit would stay selected.
  records.U16(3);
  EXPECT_TRUE(Run(records.Get()));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 0u);
  EXPECT_FALSE(Dropped());
}

// Handlers are plain function pointers without a context argument, so the calls are recorded in a
// global that the test clears first.
std::vector<std::pair<uint16_t, uint32_t>> gCalls;
bool Recording(const uint8_t* record, uint32_t length, int32_t player) {
  gCalls.emplace_back(uint16_t(record[0] | record[1] << 8), length);
  // Fails the walk if the handler is called for a player other than the executing one.
  return player == 1;
}
bool Failing(const uint8_t*, uint32_t, int32_t) { return false; }

TEST_F(GameCommandExecutorTest, InstalledHandlersGetTheWholeRecordAndCanFailTheWalk) {
  gCalls.clear();
  ASSERT_TRUE(GameCommandExecutor::SetHandler(9, &Recording));
  ASSERT_TRUE(GameCommandExecutor::SetHandler(59, &Recording));
  EXPECT_FALSE(GameCommandExecutor::SetHandler(3, &Recording));   // the executor's own
  EXPECT_FALSE(GameCommandExecutor::SetHandler(27, &Recording));  // no layout
  EXPECT_TRUE(Run(Bytes()
                      .U16(0x8009).Zeros(28)  // the construct flag is no part of the opcode
                      .U16(59).U16(1).U32(0).U16(0).U32(0).U32(0).U32(40).U32(0).U32(0)
                      .Get()));
  ASSERT_EQ(gCalls.size(), 2u);
  EXPECT_EQ(gCalls[0], std::make_pair(uint16_t(0x8009), 30u));
  // The fixed part of opcode 59 is 14 bytes. 40 bits need two words, so the set adds 8 + 8 = 16
  // and the handler gets 30 bytes in one piece.
  EXPECT_EQ(gCalls[1], std::make_pair(uint16_t(59), 14u + 16u));

  GameCommandExecutor::SetHandler(12, &Failing);
  SelectSomething();
  EXPECT_FALSE(Run(Bytes().U16(12).Zeros(8).U16(3).Get()));
  // Opcode 3 behind the failing record was not reached, so the unit is still selected.
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 1u);
  EXPECT_TRUE(Dropped());
}

bool gReveal = false;
TEST_F(GameCommandExecutorTest, RevealRecordSwitchesTheFogAndSkippedRecordDoesNothing) {
  GameCommandExecutor::SetRevealHook([](bool on) { gReveal = on; });
  // A value of 2 switches on like any non-zero value. The 14-byte record of opcode 39 must be
  // stepped over to reach the end.
  EXPECT_TRUE(Run(Bytes().U16(72).U16(2).U16(39).Zeros(12).Get()));
  EXPECT_TRUE(gReveal);
  EXPECT_TRUE(Run(Bytes().U16(72).U16(0).Get()));
  EXPECT_FALSE(gReveal);
  // TearDown does not remove this hook, so the test does it.
  GameCommandExecutor::SetRevealHook(nullptr);
}

// Stands for the unit lists: under key 7 the player's list is units 0..3.
const LivePools* gPools = nullptr;
uint32_t Resolve(int32_t, uint32_t key, const Z_BitArray& set, ObjectHandle* out, uint32_t capacity) {
  uint32_t n = 0;
  // A different key or set size gives no units, so a record that carries the wrong values selects
  // nothing.
  if (key != 7 || set.BitCount() != 4) return 0;
  for (uint32_t i = 0; i < 4 && n < capacity; ++i)
    if (set.Test(i)) out[n++] = gPools->Unit(int(i));
  return n;
}

TEST_F(GameCommandExecutorTest, UnitSetsSelectOnlyForTheirOwnPlayer) {
  gPools = &pools;
  GameCommandExecutor::SetUnitSetResolver(&Resolve);
  auto selectUnits = [](uint16_t player, uint32_t bits, uint32_t word) {
    return Bytes().U16(1).U16(player).U32(7).U32(1).U32(bits).U32(word).Get();
  };
  // 0b1010 has bits 1 and 3 set, which select units 1 and 3 of the list.
  ASSERT_TRUE(Run(selectUnits(1, 4, 0b1010)));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 2u);
  EXPECT_TRUE(SelectionManager::IsInPlayerSelection(1, pools.Unit(1)));
  EXPECT_TRUE(SelectionManager::IsInPlayerSelection(1, pools.Unit(3)));

  SelectionManager::Reset();
  // Another player's word, and more bits than the unit pool holds, designate no unit.
  ASSERT_TRUE(Run(selectUnits(0, 4, 0b1111)));
  Bytes big;
  // 1001 bits need 32 words, as 31 words hold just 992. The walk must step over all of them even
  // though no unit is selected.
  big.U16(1).U16(1).U32(7).U32(1).U32(1001);
  for (int i = 0; i < 32; ++i) big.U32(0xFFFFFFFF);
  ASSERT_TRUE(Run(big.Get()));
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 0u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 0u);
  EXPECT_FALSE(Dropped());
}

TEST_F(GameCommandExecutorTest, APeersSyncWordIsComparedWithThisMachinesBuffer) {
  // The executor compares with the buffer of the turn before the executed-turn counter.
  Z_PacketBuffer* none[10];
  Z_Session& core = Z_Session::Instance();
  // With the two peers gone, the turn can be gathered from this machine's packet alone.
  for (int s = 1; s < 3; ++s) core.KickPlayer(s, 16, true);
  MultiplayerSession::EndTurn();
  MultiplayerSession::Update();
  ASSERT_TRUE(core.GatherTurn(10, none));
  // Gathering moved the counter on, so the buffer to fill is the one before it.
  const int32_t k = int32_t(core.ExecutedTurn()) - 1;
  SyncCheckBuffer::Open(k);
  SyncCheckBuffer::AddInt(1, 42);
  const uint32_t crc = SyncCheckBuffer::GetTurnCrc(k);
  struct Case {
    const char* name;
    int32_t player;
    uint32_t word;
    int32_t turnDeadline;
    bool bad;
  };
  // Flipping the lowest bit gives a word that surely differs from the checksum. A deadline other
  // than -1 means that the player is already on the way out, so no mismatch is reported.
  const Case cases[] = {
      {"matching", 1, crc, -1, false},
      {"differing", 1, crc ^ 1, -1, true},
      {"this machine's own packet", 0, crc ^ 1, -1, false},
      {"a drop already pending", 1, crc ^ 1, 20, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerManager::players[c.player].turnDeadline = c.turnDeadline;
    TurnBuffer::Instance().currentPlayer = c.player;
    std::vector<uint8_t> packet = Bytes().U32(c.word).Get();
    uint32_t word = 0;
    // The mark stays set until cleared; without this, the differing case would show up in the
    // cases after it.
    MultiplayerSession::ClearBadPacket();
    // A mismatch does not fail the walk. It is reported through BadPacket alone, so the call
    // returns true in each case.
    ASSERT_TRUE(GameCommandExecutor::ExecuteGameCommands(packet.data(), 4, word));
    EXPECT_EQ(MultiplayerSession::BadPacket(), c.bad);
  }
  MultiplayerSession::SetSyncCheck(false);
  MultiplayerSession::ClearBadPacket();
  TurnBuffer::Instance().currentPlayer = 1;
  PlayerManager::players[1].turnDeadline = -1;
  // With the check switched off, the same differing word passes without a mark.
  EXPECT_TRUE(Run({}, crc ^ 1));
  EXPECT_FALSE(MultiplayerSession::BadPacket());
}

}  // namespace
