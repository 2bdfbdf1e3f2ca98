#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "foundation/Z_TextTable.h"
#include "tests/net/GameCommandTestSupport.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitSessionTexts.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"

using namespace cmdtest;

namespace {

// This machine in slot 0 with sync checking on; the test plays the other slots.
class LockstepTurnsTest : public ::testing::Test {
 protected:
  void SetUp() override {}
  void Start(int32_t mode, int32_t players) {
    StartSession(mode, players, &sent);
    ASSERT_TRUE(MultiplayerSession::EndTurn());  // the first turn goes out ahead: latency 1
  }
  void TearDown() override { StopSession(); }

  // The next turn: each peer's records and word (the matching word when
  // `good`), the turn executed and the next local turn sent.
  bool Turn(const std::vector<std::pair<int32_t, bool>>& peers, const std::vector<uint8_t>& records = {}) {
    Z_Session& core = Z_Session::Instance();
    const uint32_t crc = SyncCheckBuffer::GetTurnCrc(int32_t(core.ExecutedTurn()));
    for (auto [slot, good] : peers) {
      std::vector<uint8_t> packet = Bytes().Add(records).U32(good ? crc : crc ^ 0x5A5A).Get();
      core.DeliverTurnPacket(slot, packet.data(), uint32_t(packet.size()));
    }
    bool executed = MultiplayerSession::ExecuteTurn();
    // The simulation of the following ticks records its state.
    SyncCheckBuffer::AddInt(403, int32_t(core.ExecutedTurn()));
    MultiplayerSession::EndTurn();
    return executed;
  }
  static int32_t E() { return int32_t(Z_Session::Instance().ExecutedTurn()); }

  SentPackets sent;
};

TEST_F(LockstepTurnsTest, ASinglePlayersTurnComesBackAtOnce) {
  Start(0, 1);
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(sent.packets[0], std::vector<uint8_t>(4, 0));  // no commands, sync checking off: a zero word
  EXPECT_TRUE(MultiplayerSession::ExecuteTurn());
  EXPECT_FALSE(MultiplayerSession::ExecuteTurn());  // the next turn is not sent yet
  EXPECT_EQ(TurnBuffer::Instance().currentPlayer, -1);
  GameCommands::AddDeselectAllUnitsCommand();
  ASSERT_TRUE(MultiplayerSession::EndTurn());
  EXPECT_EQ(sent.packets[1], Bytes().U16(3).U32(0).Get());
  EXPECT_EQ(TurnBuffer::Instance().used, 0u);
  EXPECT_TRUE(MultiplayerSession::ExecuteTurn());
}

TEST_F(LockstepTurnsTest, ATurnWaitsForEverySlotTakingPart) {
  Start(1, 2);
  EXPECT_FALSE(MultiplayerSession::ExecuteTurn());
  EXPECT_TRUE(Turn({{1, true}}));
  EXPECT_EQ(E(), 1);
  // A sent turn carries the CRC of this machine's buffer for it.
  EXPECT_EQ(sent.packets[1], Bytes().U32(SyncCheckBuffer::GetTurnCrc(1)).Get());
  EXPECT_NE(SyncCheckBuffer::GetTurnCrc(1), 0u);
}

TEST_F(LockstepTurnsTest, FiveBadPacketsShowTheMessageAndDropTenTurnsLater) {
  // The notice's words are the interface table's (23), with the lobby's lines.
  kit::QvxWriter texts;
  while (texts.Count() < 23) texts.AddAbsent();
  texts.Add(u"", u"t.txt", kit::BuildTextTable(kit::DemoChatTexts()), true);
  const KitArchiveFile archive(texts);
  Z_TextTable::FreeCache();
  Z_TextTable::PreparePool();
  Z_TextTable::InitCache(uint32_t(texts.Count()), archive.Handle());
  Start(1, 2);
  ASSERT_TRUE(Turn({{1, false}}));  // turn 0 has no buffer to compare with
  Player& peer = PlayerManager::players[1];
  EXPECT_EQ(peer.stallCount, 0u);
  for (int i = 1; i <= 4; ++i) ASSERT_TRUE(Turn({{1, false}}));
  EXPECT_EQ(peer.stallCount, 4u);
  EXPECT_EQ(peer.turnDeadline, -1);
  EXPECT_EQ(InGameInterface::messageTextId, 0);

  const int32_t marked = E();
  ASSERT_TRUE(Turn({{1, false}}));
  EXPECT_EQ(peer.stallCount, 5u);
  EXPECT_EQ(peer.turnDeadline, marked + 10);
  EXPECT_EQ(InGameInterface::messageTextId, 29);
  // The name leads the text; it is never read as a format.
  EXPECT_EQ(InGameInterface::messageText, u"Player1 sent data that could not be read.");
  Z_TextTable::FreeCache();

  // A pending drop stops the count; the player still plays until the marked turn.
  while (E() < marked + 10) {
    ASSERT_TRUE(Turn({{1, false}}));
    EXPECT_EQ(peer.stallCount, 5u);
    ASSERT_TRUE(peer.active);
  }
  ASSERT_TRUE(Turn({{1, true}}));
  EXPECT_FALSE(peer.active);
  EXPECT_TRUE(peer.defeated);
  EXPECT_EQ(peer.turnDeadline, -1);
  // Nobody waits for the dropped player any more.
  EXPECT_TRUE(Turn({}));
}

TEST_F(LockstepTurnsTest, TwoPlayersMarkedInOneTurnShowTheOtherTextOnce) {
  Start(1, 3);
  ASSERT_TRUE(Turn({{1, true}, {2, true}}));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Turn({{1, false}, {2, false}}));
  EXPECT_EQ(InGameInterface::messageTextId, 0);
  ASSERT_TRUE(Turn({{1, false}, {2, false}}));
  EXPECT_EQ(InGameInterface::messageTextId, 30);
  InGameInterface::HideMessageBox();
  ASSERT_TRUE(Turn({{1, false}, {2, false}}));
  EXPECT_EQ(InGameInterface::messageTextId, 0);
}

TEST_F(LockstepTurnsTest, WithoutAMessageBoxTheTurnStillCountsAsExecuted) {
  Start(1, 2);
  ASSERT_TRUE(Turn({{1, true}}));
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(Turn({{1, false}}));
  EXPECT_TRUE(Turn({{1, false}}));
  EXPECT_EQ(PlayerManager::players[1].stallCount, 5u);
  EXPECT_FALSE(InGameInterface::IsMessageBoxShown());
}

TEST_F(LockstepTurnsTest, AnUnwalkablePacketDropsAtOnceAndTheTurnGoesOn) {
  Start(1, 3);
  LivePools pools;
  // Slot 1 sends a truncated record; slot 2 selects a unit in the same turn.
  Z_Session& core = Z_Session::Instance();
  std::vector<uint8_t> bad = Bytes().U16(9).U32(0).Get();
  std::vector<uint8_t> select = Bytes().U16(0).U32(pools.Unit(3)).U32(0).Get();
  core.DeliverTurnPacket(1, bad.data(), uint32_t(bad.size()));
  core.DeliverTurnPacket(2, select.data(), uint32_t(select.size()));
  ASSERT_TRUE(MultiplayerSession::ExecuteTurn());
  EXPECT_FALSE(PlayerManager::players[1].active);
  EXPECT_EQ(SelectionManager::GetPlayerSelectedUnit(2, 0), pools.Unit(3));
  EXPECT_EQ(TurnBuffer::Instance().currentPlayer, -1);
  EXPECT_FALSE(TurnBuffer::IsExecuting());
}

// What the selections of players 0 and 1 are after each turn.
std::vector<uint32_t> Digest() {
  std::vector<uint32_t> d;
  for (int32_t p = 0; p < 2; ++p) {
    d.push_back(SelectionManager::GetPlayerSelectionCount(p));
    for (uint32_t i = 0; i < SelectionManager::GetPlayerSelectionCount(p); ++i)
      d.push_back(SelectionManager::GetPlayerSelectedUnit(p, i));
    d.push_back(SelectionManager::GetPlayerSelectedBuilding(p));
  }
  return d;
}

// Each test process records to a file of its own.
Z_String ReplayPath() {
  return Z_String((::testing::TempDir() + "lockstep_turns_" + std::to_string(getpid()) + ".kvp").c_str());
}

TEST_F(LockstepTurnsTest, ARecordedGamePlaysBackToTheSameStates) {
  LivePools pools;
  Start(0, 2);
  Z_Session::Instance().AddLoopbackPeer(1);
  ReplayFile& replay = ReplayFile::Instance();
  ASSERT_TRUE(replay.StartRecording(ReplayPath()));
  std::vector<std::vector<uint32_t>> recorded;
  for (int t = 0; t < 6; ++t) {
    GameCommands::AddSelectUnitCommand(pools.Unit(t));
    if (t == 3) GameCommands::AddDeselectAllUnitsCommand();
    MultiplayerSession::EndTurn();
    std::vector<uint8_t> peer = Bytes().U16(0).U32(pools.Unit(7 - t)).U16(4).U32(pools.Building(t)).U32(0).Get();
    Z_Session::Instance().DeliverTurnPacket(1, peer.data(), uint32_t(peer.size()));
    ASSERT_TRUE(MultiplayerSession::ExecuteTurn());
    recorded.push_back(Digest());
  }
  ASSERT_TRUE(replay.FinishRecording());

  Start(0, 2);
  ASSERT_TRUE(replay.OpenForPlayback(ReplayPath()));
  std::vector<std::vector<uint32_t>> played;
  while (MultiplayerSession::ExecuteReplayTurn()) {
    played.push_back(Digest());
    MultiplayerSession::EndTurn();
    ASSERT_LT(played.size(), 10u);
  }
  EXPECT_EQ(played, recorded);
}

TEST_F(LockstepTurnsTest, PlaybackDefeatsADroppedPlayerBeforeItsTurnAndStopsAtTheEnd) {
  LivePools pools;
  Start(0, 2);
  ReplayFile& replay = ReplayFile::Instance();
  ASSERT_TRUE(replay.StartRecording(ReplayPath()));
  std::vector<uint8_t> a = Bytes().U16(0).U32(pools.Unit(1)).U32(0).Get();
  std::vector<uint8_t> b = Bytes().U16(0).U32(pools.Unit(2)).U32(0).Get();
  replay.WriteRecord(a.data(), uint32_t(a.size()));
  replay.WriteRecord(b.data(), uint32_t(b.size()));
  replay.WritePlayerDroppedRecord(12);  // no such slot: skipped
  replay.WritePlayerDroppedRecord(1);
  replay.WriteRecord(b.data(), uint32_t(b.size()));
  ASSERT_TRUE(replay.FinishRecording());

  ASSERT_TRUE(replay.OpenForPlayback(ReplayPath()));
  ASSERT_TRUE(MultiplayerSession::ExecuteReplayTurn());
  EXPECT_EQ(SelectionManager::GetPlayerSelectedUnit(0, 0), pools.Unit(1));
  EXPECT_EQ(SelectionManager::GetPlayerSelectedUnit(1, 0), pools.Unit(2));
  ASSERT_TRUE(MultiplayerSession::ExecuteReplayTurn());
  EXPECT_FALSE(PlayerManager::players[1].active);
  EXPECT_TRUE(PlayerManager::players[1].defeated);
  // Only slot 0 ran in that turn: its record selected unit 2 as well.
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(0), 2u);
  EXPECT_EQ(SelectionManager::GetPlayerSelectionCount(1), 1u);
  EXPECT_FALSE(MultiplayerSession::ExecuteReplayTurn());
}

}  // namespace
