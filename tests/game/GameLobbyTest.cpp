#include "game/GameLobby.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "buildings/PlayerManager.h"
#include "foundation/Z_Archive.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_TextTable.h"
#include "frontend/LevelList.h"
#include "hud/InGameInterface.h"
#include "tools/kit/KitMap.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"
#include "frontend/ChatState.h"
#include "game/Application.h"
#include "game/ChatHooks.h"
#include "game/GameFrame.h"
#include "game/GameSessionSide.h"
#include "game/GameSetup.h"
#include "net/GamePause.h"
#include "net/LobbyMessages.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "online/OnlineClient.h"
#include "online/OnlineSettings.h"
#include "online/PresenceClient.h"
#include "tools/services/ChatService.h"
#include "tools/services/PresenceService.h"
#include "online/PeerClient.h"
#include "platform/BaseFolder.h"

using namespace lobby;

namespace {

struct Sent {
  std::vector<uint8_t> bytes;
  int32_t target;
  int32_t slot;
  uint16_t Kind() const { return uint16_t(bytes[0] | bytes[1] << 8); }
  uint16_t Word(size_t at) const { return uint16_t(bytes[at] | bytes[at + 1] << 8); }
};
std::vector<Sent> gSent;
bool Capture(const std::vector<uint8_t>& m, int32_t target, int32_t slot) {
  gSent.push_back(Sent{m, target, slot});
  return true;
}

struct Notice {
  int32_t kind, player, text;
};
std::vector<Notice> gNotices;
void RecordNotice(int32_t kind, int32_t player, int32_t text, void*) { gNotices.push_back({kind, player, text}); }

namespace fs = std::filesystem;

// The lobby's level: a 4-player map with every game type.
const std::vector<uint8_t>& LevelFile() {
  static const std::vector<uint8_t> bytes = [] {
    kit::MapDesc d;
    d.displayName = u"Demo";
    d.playerCount = 4;
    d.gameTypeFlags = 0x1F;
    return kit::BuildMap(d, 125);
  }();
  return bytes;
}

// The local game hosts in slot 0 of a session without sockets; slots 1 and 2
// hold network players (loopback peers), the other machines' messages are
// handed to the lobby as the session delivers them, and what the lobby sends
// is captured.
class GameLobbyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/vorns-lobby-XXXXXX";
    root_ = mkdtemp(name);
    fs::create_directories(root_ + "/Levels");
    WriteLevel("Demo.ksv", LevelFile());
    installedReader_ = LevelList::headerReader;
    LevelList::headerReader = &GameSessionSide::ReadLevelHeader;
    platform::SetBaseFolder(root_ + "/");
    gSent.clear();
    gNotices.clear();
    savedState_ = Application::Instance().state.load();
    PlayerManager::DestroyPlayers();
    MultiplayerSession::SetGameSide(&GameSessionSide::Instance());
    MultiplayerSession::UseGameSockets(false);
    MultiplayerSession::SetLocalSlot(0);
    GameSetup& setup = GameSetup::Instance();
    setup.Reset();
    setup.slotCount = 4;
    setup.maxPlayers = 4;
    setup.mapPath = "Demo.ksv";
    setup.slots[0].name = "Host";
    setup.slots[0].occupied = 1;
    setup.slots[0].kind = 3;
    setup.slots[0].colour = 0;
    MultiplayerSession::gameMode = 3;
    ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
    Z_Session& core = Z_Session::Instance();
    ASSERT_TRUE(core.AddLoopbackPeer(1));
    ASSERT_TRUE(core.AddLoopbackPeer(2));
    for (int32_t s : {1, 2}) {
      setup.slots[s].kind = 3;
      setup.slots[s].occupied = 1;
    }
    GameLobby::Reset();
    for (uint8_t& a : GameSessionSide::Instance().awaitingSetup) a = 0;
    MultiplayerSession::SetEventHandler(&RecordNotice, nullptr);
    MultiplayerSession::lobbySendHook = &Capture;
  }
  void TearDown() override {
    MultiplayerSession::lobbySendHook = nullptr;
    Z_Session::Instance().SetInGame(true);
    MultiplayerSession::gameMode = 0;
    MultiplayerSession::SetMode(0, true);
    MultiplayerSession::Shutdown();
    MultiplayerSession::SetGameSide(nullptr);
    GameSetup::Instance().Reset();
    GameLobby::Reset();
    Application::Instance().state.store(savedState_);
    platform::SetBaseFolder("");
    LevelList::Free();
    LevelList::headerReader = installedReader_;
    fs::remove_all(root_);
  }
  void WriteLevel(const std::string& name, const std::vector<uint8_t>& bytes) {
    std::ofstream(root_ + "/Levels/" + name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static void From(int32_t sender, const std::vector<uint8_t>& m) {
    GameLobby::Receive(sender, m.data(), uint32_t(m.size()));
  }
  static std::vector<uint16_t> SentKinds() {
    std::vector<uint16_t> out;
    for (const Sent& s : gSent) out.push_back(s.Kind());
    return out;
  }
  std::string root_;
  bool (*installedReader_)(const uint8_t*, uint64_t, LevelHeader&) = nullptr;
  int32_t savedState_ = 0;
};

std::vector<uint8_t> Ready(uint16_t slot, uint8_t ready) { return Writer(kReady).U16(slot).U8(ready).Bytes(); }

uint32_t Crc(const std::vector<uint8_t>& b) { return uint32_t(crc32(0L, b.data(), uInt(b.size()))); }


}  // namespace

// Who may change what: host-only kinds from the host alone, a slot named by a
// client only when it is the client's own; short messages, values out of
// their tables and changes after the start are dropped.
TEST_F(GameLobbyTest, EachKindIsHonouredOnlyFromItsSenderWithinItsRangeAndBeforeTheStart) {
  GameSetup& setup = GameSetup::Instance();
  struct Case {
    const char* what;
    int32_t sender;
    std::vector<uint8_t> message;
    bool started;
    bool changes;
  };
  auto readyOf2 = [&] { return setup.slots[2].ready != 0; };
  const Case cases[] = {
      {"own slot", 2, Ready(2, 1), false, true},
      {"host names any slot", 0, Ready(2, 1), false, true},
      {"another's slot", 1, Ready(2, 1), false, false},
      {"after the start", 2, Ready(2, 1), true, false},
      {"short", 2, {uint8_t(kReady), 0, 2, 0}, false, false},
      {"slot 10", 0, Ready(10, 1), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setup.slots[2].ready = 0;
    setup.startTurn = c.started ? 5 : 0;
    From(c.sender, c.message);
    EXPECT_EQ(readyOf2(), c.changes);
  }
  setup.startTurn = 0;

  // Host-only kinds and values out of range.
  struct Value {
    const char* what;
    int32_t sender;
    std::vector<uint8_t> message;
    uint32_t GameSetup::*field;
    uint32_t expected;
  };
  const Value values[] = {
      {"slot count from the host", 0, WriteWord(kSlotCount, 2), &GameSetup::slotCount, 2},
      {"slot count from a client", 1, WriteWord(kSlotCount, 2), &GameSetup::slotCount, 4},
      {"slot count 9", 0, WriteWord(kSlotCount, 9), &GameSetup::slotCount, 4},
      {"slot count 0", 0, WriteWord(kSlotCount, 0), &GameSetup::slotCount, 4},
      {"game type", 0, WriteWord(kGameType, 4), &GameSetup::gameType, 4},
      {"game type 5", 0, WriteWord(kGameType, 5), &GameSetup::gameType, 1},
      {"speed", 0, WriteWord(kGameSpeed, 10), &GameSetup::clockSetting, 10},
      {"speed 11", 0, WriteWord(kGameSpeed, 11), &GameSetup::clockSetting, 4},
      {"fate 2", 0, WriteWord(kFateAcquisition, 2), &GameSetup::fateAcquisition, 2},
      {"fate 3", 0, WriteWord(kFateAcquisition, 3), &GameSetup::fateAcquisition, 1},
      {"resources 3", 0, WriteWord(kStartingResources, 3), &GameSetup::startingResources, 1},
      {"resources from a client", 2, WriteWord(kStartingResources, 2), &GameSetup::startingResources, 1},
  };
  for (const Value& v : values) {
    SCOPED_TRACE(v.what);
    setup.slotCount = 4;
    setup.gameType = 1;
    setup.clockSetting = 4;
    setup.fateAcquisition = 1;
    setup.startingResources = 1;
    From(v.sender, v.message);
    EXPECT_EQ(setup.*(v.field), v.expected);
  }

  // Slot values out of their tables leave the slot as it was.
  setup.slots[1].team = 3;
  setup.slots[1].colour = 4;
  setup.slots[1].side = 1;
  setup.slots[1].requestedHandicap = 1;
  From(1, WritePair(kTeam, 1, 11));
  From(1, WritePair(kColour, 1, 10));
  From(1, Writer(kSide).U16(1).U16(3).U8(0).Bytes());
  From(1, WritePair(kHandicap, 1, 5));
  EXPECT_EQ(setup.slots[1].team, 3u);
  EXPECT_EQ(setup.slots[1].colour, 4);
  EXPECT_EQ(setup.slots[1].side, 1u);
  EXPECT_EQ(setup.slots[1].requestedHandicap, 1u);
  // In range, from the slot's own player, they are stored.
  From(1, Writer(kSide).U16(1).U16(2).U8(1).Bytes());
  From(1, WritePair(kHandicap, 1, 4));
  EXPECT_EQ(setup.slots[1].side, 2u);
  EXPECT_EQ(setup.slots[1].randomSide, 1);
  EXPECT_EQ(setup.slots[1].requestedHandicap, 4u);
  EXPECT_EQ(setup.slots[1].handicap, 0u);  // handicaps not allowed
  EXPECT_TRUE(gSent.empty());
}

// The resume a paused machine sends reaches the pause from its own player or
// from the host; a client naming another player, or a short message, does not.
TEST_F(GameLobbyTest, AResumeFromThePauseMessageIsTakenFromItsPlayerOrTheHost) {
  static std::vector<int32_t> resumed;
  resumed.clear();
  void (*const installed)(int32_t, uint32_t) = GameLobby::resumeHook;
  GameLobby::resumeHook = [](int32_t player, uint32_t) { resumed.push_back(player); };
  From(1, GamePause::ResumeMessage(1));
  From(0, GamePause::ResumeMessage(2));
  From(1, GamePause::ResumeMessage(2));
  From(2, {uint8_t(kResume), 0, 2});
  From(2, GamePause::ResumeMessage(10));
  GameLobby::resumeHook = installed;
  EXPECT_EQ(resumed, (std::vector<int32_t>{1, 2}));
  EXPECT_TRUE(gSent.empty());
}

// The host checks teams and colours: a client's team 0 becomes a free team
// and a colour taken (or none) the lowest free one, each broadcast.
TEST_F(GameLobbyTest, TheHostGivesAFreeTeamAndColourAndBroadcastsThem) {
  GameSetup& setup = GameSetup::Instance();
  setup.slots[0].team = 1;
  setup.slots[2].team = 2;
  setup.slots[2].colour = 1;
  From(1, WritePair(kTeam, 1, 0));
  EXPECT_EQ(setup.slots[1].team, 3u);
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Kind(), kTeam);
  EXPECT_EQ(gSent[0].target, MultiplayerSession::kToAll);
  EXPECT_EQ(gSent[0].Word(2), 1);
  EXPECT_EQ(gSent[0].Word(4), 3);

  gSent.clear();
  setup.slots[1].colour = -1;
  From(1, WritePair(kColour, 1, 0));  // the host's colour
  EXPECT_EQ(setup.slots[1].colour, 2);
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Kind(), kColour);
  EXPECT_EQ(gSent[0].Word(4), 2);
  // A free colour asked for is stored without a word.
  gSent.clear();
  setup.slots[1].colour = -1;
  From(1, WritePair(kColour, 1, 5));
  EXPECT_EQ(setup.slots[1].colour, 5);
  EXPECT_TRUE(gSent.empty());
}

// Slot types: a slot with a connected player is not opened; an empty slot
// does not become a computer's by kind 20; closing clears it; kicks drop the
// named player and disconnect the local machine when it is named.
TEST_F(GameLobbyTest, SlotTypesAndKicksFollowWhoHoldsTheSlot) {
  GameSetup& setup = GameSetup::Instance();
  Z_Session& core = Z_Session::Instance();
  From(0, WritePair(kSlotType, 1, 0));
  EXPECT_EQ(setup.slots[1].kind, 3u);
  EXPECT_TRUE(setup.slots[1].occupied);
  From(0, WritePair(kSlotType, 3, 1));
  EXPECT_EQ(setup.slots[3].kind, 0u);
  setup.slots[3].name = "Someone";
  From(0, WritePair(kSlotType, 3, 2));
  EXPECT_EQ(setup.slots[3].kind, 2u);
  EXPECT_TRUE(setup.slots[3].name.IsEmpty());
  // A human slot needs a player in it.
  From(0, WritePair(kSlotType, 3, 3));
  EXPECT_EQ(setup.slots[3].kind, 2u);
  // From a client nothing changes.
  From(1, WritePair(kSlotType, 2, 2));
  EXPECT_EQ(setup.slots[2].kind, 3u);

  From(1, WriteWord(kKick, 2));
  EXPECT_EQ(core.GetPlayer(2).state, Z_SessionPlayer::kActive);
  From(0, WriteWord(kKick, 2));
  EXPECT_NE(core.GetPlayer(2).state, Z_SessionPlayer::kActive);
  EXPECT_TRUE(core.InSession());
  From(0, WriteWord(kKick, 0));
  EXPECT_FALSE(core.InSession());
}

// The ready round: every human slot's answer is needed before the start; a
// slot whose setup differs gets the whole setup again, five times at most.
TEST_F(GameLobbyTest, TheReadyRoundStartsTheGameOrResendsTheSetupFiveTimes) {
  GameSetup& setup = GameSetup::Instance();
  setup.slots[4].occupied = 1;
  setup.slots[4].kind = 1;
  setup.slots[4].name = "Grim";
  ASSERT_TRUE(GameLobby::StartReadyRound());
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Kind(), kSetupCheck);
  EXPECT_EQ(GameLobby::Answers(), 0xF8);
  // The host's own round comes back to it; a client cannot answer for another.
  From(0, gSent[0].bytes);
  From(1, WriteSetupCheck(1, 2, 0));
  EXPECT_EQ(GameLobby::Answers(), 0xF9);

  for (uint32_t round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    gSent.clear();
    From(1, WriteSetupCheck(0, 1, 0));
    if (round > GameLobby::kMostResends) {
      EXPECT_TRUE(gSent.empty());
      continue;
    }
    // The whole setup to slot 1, the computer player and every human slot's
    // description to it, then a new round to all.
    const std::vector<uint16_t> kinds = {kWholeSetup, kSlotDescription, kSlotDescription, kSlotDescription,
                                         kComputerPlayer, kSlotDescription, kSetupCheck};
    EXPECT_EQ(SentKinds(), kinds);
    EXPECT_EQ(gSent[0].slot, 1);
    EXPECT_EQ(gSent.back().target, MultiplayerSession::kToAll);
  }
  gSent.clear();
  From(1, WriteSetupCheck(1, 1, 0));
  EXPECT_TRUE(gSent.empty());
  From(2, WriteSetupCheck(1, 2, 0));
  ASSERT_EQ(SentKinds(), std::vector<uint16_t>{kStart});
  Reader r(gSent[0].bytes.data(), uint32_t(gSent[0].bytes.size()));
  uint16_t kind = 0;
  uint32_t turn = 0, reserved = 1, seed = 0;
  r.U16(kind);
  r.U32(turn);
  r.U32(reserved);
  r.U32(seed);
  EXPECT_EQ(turn, Z_Session::Instance().SentTurn() + GameLobby::kStartTurnLead);
  EXPECT_EQ(reserved, 0u);
  EXPECT_NE(seed, 0u);
  // The start reaches this machine too: start turn and seed stored, the network battle starts.
  From(0, gSent[0].bytes);
  EXPECT_EQ(setup.startTurn, turn);
  EXPECT_EQ(setup.seed, seed);
  gSent.clear();
  From(2, WriteSetupCheck(1, 2, 0));
  EXPECT_TRUE(gSent.empty());
}

// The host's sending of the setup to a player who joined: one step a frame.
TEST_F(GameLobbyTest, AJoinerGetsTheSetupStepByStep) {
  GameSetup& setup = GameSetup::Instance();
  setup.slots[3].kind = 2;  // closed
  setup.slots[4].occupied = 1;
  setup.slots[4].kind = 1;
  MultiplayerSession::QueueSetupSending(1);
  for (int i = 0; i < 11; ++i) MultiplayerSession::SendSetupStep();
  // Slots 5..7 are past the slot count: closed, as every machine is told.
  const std::vector<uint16_t> kinds = {kWholeSetup, kGameName,       kSlotDescription, kSlotDescription, kSlotDescription,
                                       kSlotType,   kComputerPlayer, kSlotDescription, kSlotType,        kSlotType,
                                       kSlotType,   kSetupSent,      kSlotType};
  EXPECT_EQ(SentKinds(), kinds);
  EXPECT_EQ(gSent[0].slot, 1);
  EXPECT_EQ(gSent[1].target, MultiplayerSession::kToAll);
  EXPECT_EQ(gSent[2].Word(2), 0);  // slot 0's description to the joiner
  EXPECT_EQ(gSent[2].slot, 1);
  EXPECT_EQ(gSent[5].Word(2), 3);  // slot 3 closed, to all
  EXPECT_EQ(gSent[5].Word(4), 2);
  EXPECT_EQ(gSent[10].Word(2), 7);
  EXPECT_EQ(gSent[11].slot, 1);
  EXPECT_EQ(gSent[12].Word(2), 1);
  EXPECT_EQ(gSent[12].Word(4), 3);
  EXPECT_TRUE(MultiplayerSession::SetupSendingIdle());
  gSent.clear();
  MultiplayerSession::SendSetupStep();
  EXPECT_TRUE(gSent.empty());
}

// The map check against the level list: present, a different file, missing,
// and a name that is no bare file name; the whole setup carries it.
TEST_F(GameLobbyTest, TheMapIsCheckedAgainstTheLevelList) {
  GameSetup& setup = GameSetup::Instance();
  const std::vector<uint8_t>& level = LevelFile();
  const uint32_t size = uint32_t(level.size());
  struct Case {
    const char16_t* name;
    uint32_t crc, size;
    int32_t kind, text;
  } cases[] = {
      {u"Demo.ksv", Crc(level), size, GameLobby::kNoticeMapPresent, 0},
      {u"demo.KSV", Crc(level), size, GameLobby::kNoticeMapPresent, 0},
      {u"Demo.ksv", Crc(level) ^ 1, size, GameLobby::kNoticeMapMissing, GameLobby::kTextMapDiffers},
      {u"Demo.ksv", Crc(level), size + 1, GameLobby::kNoticeMapMissing, GameLobby::kTextMapDiffers},
      {u"Other.ksv", Crc(level), size, GameLobby::kNoticeMapMissing, GameLobby::kTextMapMissing},
      {u"..\\Levels\\Demo.ksv", Crc(level), size, GameLobby::kNoticeMapMissing, GameLobby::kTextMapMissing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name)));
    gNotices.clear();
    gSent.clear();
    From(0, WriteMap(c.crc, c.size, c.name));
    ASSERT_EQ(gNotices.size(), 1u);
    EXPECT_EQ(gNotices[0].kind, c.kind);
    EXPECT_EQ(gNotices[0].text, c.text);
    EXPECT_EQ(GameLobby::MapPresent(), c.kind == GameLobby::kNoticeMapPresent);
    if (c.kind == GameLobby::kNoticeMapMissing) {
      // Not ready without the map.
      ASSERT_EQ(SentKinds(), std::vector<uint16_t>{kReady});
      EXPECT_EQ(gSent[0].bytes[4], 0);
    }
  }
  EXPECT_TRUE(setup.mapPath.IsEmpty());  // a name with folders leaves no map behind
  // A client cannot name the map.
  gNotices.clear();
  From(1, WriteMap(Crc(level), size, u"Demo.ksv"));
  EXPECT_TRUE(gNotices.empty());

  // The whole setup: every field but the slot count, and the map check.
  WholeSetup w;
  w.gameSpeed = 7;
  w.gameType = 2;
  w.slotCount = 8;
  w.fateAcquisition = 0;
  w.startingResources = 2;
  w.timeLimit = 30;
  w.tournament = 1;
  w.alliesNearby = 0;
  w.handicapAllowed = 1;
  w.mapCrc = Crc(level);
  w.mapSize = size;
  w.mapName = u"Demo.ksv";
  gNotices.clear();
  From(0, WriteWholeSetup(w));
  EXPECT_EQ(setup.clockSetting, 7u);
  EXPECT_EQ(setup.gameType, 2u);
  EXPECT_EQ(setup.slotCount, 4u);
  EXPECT_EQ(setup.fateAcquisition, 0u);
  EXPECT_EQ(setup.startingResources, 2u);
  EXPECT_EQ(setup.timeLimitMinutes, 30);
  EXPECT_EQ(setup.timeLimitOn, 1);
  EXPECT_EQ(setup.options[GameSetup::kRecordOptionCount], 1);
  EXPECT_EQ(setup.options[GameSetup::kAlliesNearby], 0);
  EXPECT_EQ(setup.options[GameSetup::kAllowHandicap], 1);
  ASSERT_EQ(gNotices.size(), 1u);
  EXPECT_EQ(gNotices[0].kind, GameLobby::kNoticeMapPresent);
  // Sent back, it carries the level list's CRC and size.
  gSent.clear();
  ASSERT_TRUE(GameLobby::SendWholeSetup(2));
  WholeSetup back;
  ASSERT_TRUE(ReadWholeSetup(gSent[0].bytes.data(), uint32_t(gSent[0].bytes.size()), back));
  EXPECT_EQ(back.mapCrc, Crc(level));
  EXPECT_EQ(back.mapSize, size);
  EXPECT_EQ(back.slotCount, 4);
}

// Slot descriptions: a new player's slot becomes occupied and gets the host's
// own description back, once (answering every description would bounce
// between two machines for ever).
TEST_F(GameLobbyTest, ADescribedSlotIsTakenAndAnsweredOnce) {
  GameSetup& setup = GameSetup::Instance();
  setup.slots[1].occupied = 0;
  GameSessionSide::Instance().awaitingSetup[1] = 1;
  SlotDescription d;
  d.slot = 1;
  d.type = 3;
  d.side = 2;
  d.colour = 0;  // the host's
  d.name = u"Guest";
  From(1, WriteSlotDescription(d));
  EXPECT_TRUE(setup.slots[1].occupied);
  EXPECT_EQ(GameSessionSide::Instance().awaitingSetup[1], 0);
  EXPECT_EQ(setup.slots[1].side, 2u);
  EXPECT_EQ(setup.slots[1].team, 1u);
  EXPECT_EQ(setup.slots[1].colour, 1);
  std::vector<uint16_t> kinds = {kTeam, kColour, kSlotDescription};
  EXPECT_EQ(SentKinds(), kinds);
  EXPECT_EQ(gSent[2].slot, 1);
  EXPECT_EQ(gSent[2].Word(2), 0);
  gSent.clear();
  d.team = 1;
  d.colour = 1;
  From(1, WriteSlotDescription(d));
  EXPECT_TRUE(gSent.empty());
  // Another player cannot describe slot 1.
  d.name = u"Impostor";
  From(2, WriteSlotDescription(d));
  EXPECT_EQ(std::u16string(setup.slots[1].name.GetWide()), u"Guest");
  // A description asked for goes to the asking player; a client asks only for itself.
  From(2, WritePair(kDescriptionRequest, 2, 1));
  ASSERT_EQ(SentKinds(), std::vector<uint16_t>{kSlotDescription});
  EXPECT_EQ(gSent[0].slot, 2);
  gSent.clear();
  From(2, WritePair(kDescriptionRequest, 1, 0));
  EXPECT_TRUE(gSent.empty());
}

// The local player not yet seated is described to everybody from the
// current profile's setup preferences: side (0 random), colour, handicap.
TEST_F(GameLobbyTest, TheLocalUnseatedSlotIsDescribedFromTheProfilesPreferences) {
  if (!ProfileManager::GetCurrentProfile()) {
    ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  }
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  const ProfileInfo kept = profile->info;
  struct Case {
    int32_t prefs[3];
    uint16_t side, randomSide, colour, handicap;
  };
  const Case cases[] = {
      {{0, 5, 3}, 1, 1, 5, 3},  // random side
      {{2, 9, 4}, 2, 0, 9, 4},  // the evil side, the last colour and handicap
      {{1, 0, 0}, 1, 0, 0, 0},
  };
  GameSetup::Instance().slots[0].occupied = 0;
  for (const Case& c : cases) {
    for (int i = 0; i < 3; ++i) profile->info.gamePrefs[i] = c.prefs[i];
    profile->info.name = u"Ana";
    gSent.clear();
    ASSERT_TRUE(GameLobby::SendSlotDescription(0, 1));
    ASSERT_EQ(gSent.size(), 1u);
    SlotDescription d;
    ASSERT_TRUE(ReadSlotDescription(gSent[0].bytes.data(), uint32_t(gSent[0].bytes.size()), d));
    EXPECT_EQ(gSent[0].target, MultiplayerSession::kToAll);
    EXPECT_EQ(d.slot, 0);
    EXPECT_EQ(d.type, 3);
    EXPECT_EQ(d.ready, 1);  // the host is ready
    EXPECT_EQ(d.side, c.side);
    EXPECT_EQ(d.randomSide, c.randomSide);
    EXPECT_EQ(d.colour, c.colour);
    EXPECT_EQ(d.handicap, c.handicap);
    EXPECT_EQ(d.name, u"Ana");
  }
  profile->info = kept;
}

// A host started from the command line without a level takes a random one of
// the list for its player count (or the next higher count) and game type, and
// offers that level's player count.
TEST_F(GameLobbyTest, AHostWithoutALevelTakesARandomOneForItsPlayersAndGameType) {
  GameSetup& setup = GameSetup::Instance();
  setup.Reset();
  setup.maxPlayers = 3;
  setup.gameType = 3;
  LevelList::Rebuild();
  ASSERT_TRUE(GameSessionSide::StartCommandLineGame(false));
  EXPECT_STREQ(Z_String(setup.mapPath).GetNarrow(), "Demo.ksv");
  EXPECT_EQ(setup.slotCount, 4u) << "the level's own player count";
  // A named level is kept.
  setup.Reset();
  setup.mapPath = "Other.ksv";
  setup.maxPlayers = 2;
  ASSERT_TRUE(GameSessionSide::StartCommandLineGame(false));
  EXPECT_STREQ(Z_String(setup.mapPath).GetNarrow(), "Other.ksv");
  EXPECT_EQ(setup.slotCount, 2u);
}

// Online the others know the local player by the presence login's nick, else
// by the lobby nick, else by the profile's name (a local-network game).
TEST_F(GameLobbyTest, TheLocalSlotCarriesThePresenceNickElseTheLobbyNick) {
  if (!ProfileManager::GetCurrentProfile()) {
    ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  }
  PlayerProfile* profile = ProfileManager::GetCurrentProfile();
  ASSERT_NE(profile, nullptr);
  const ProfileInfo kept = profile->info;
  profile->info.name = u"Ana";
  GameSetup::Instance().slots[0].occupied = 0;
  const auto described = [] {
    gSent.clear();
    SlotDescription d;
    if (!GameLobby::SendSlotDescription(0, 1) || gSent.size() != 1 ||
        !ReadSlotDescription(gSent[0].bytes.data(), uint32_t(gSent[0].bytes.size()), d))
      return std::u16string(u"(not sent)");
    return d.name;
  };
  EXPECT_EQ(described(), u"Ana");

  const std::string secret = "Lb62xQ";
  services::ChatService chat;
  chat.SetSecretKey(secret);
  ASSERT_TRUE(chat.Start(0));
  services::PresenceService presenceServer;
  ASSERT_TRUE(presenceServer.Start(0, 0));
  presenceServer.AddAccount("ana@example.com", "lobby-pass", "AnaLogin", 31, 41);
  OnlineSettings::Set(OnlineSettings::kChatServer, {"127.0.0.1", chat.Port()});
  OnlineSettings::Set(OnlineSettings::kPresenceServer, {"127.0.0.1", presenceServer.ConnectionPort()});
  OnlineSettings::Set(OnlineSettings::kPresenceSearchServer, {"127.0.0.1", presenceServer.SearchPort()});
  OnlineClient& online = OnlineClient::Instance();
  ASSERT_TRUE(online.IsStarted() || online.Init(7, 9, MultiplayerSession::kOnlineProtocol));
  PresenceClient& presence = PresenceClient::Instance();
  ASSERT_TRUE(presence.IsStarted() || presence.Init(77));
  const auto pump = [&](const std::function<bool()>& done) {
    for (int i = 0; i < 1500 && !done(); ++i) {
      online.Think();
      presence.Process();
      usleep(2000);
    }
    return done();
  };

  ASSERT_TRUE(online.Connect("vorns", "AnaChat", secret.c_str(), "vorns", secret.c_str(), 4));
  ASSERT_TRUE(pump([&] { return online.Peer() && online.Peer()->IsConnected(); }));
  EXPECT_EQ(described(), u"AnaChat");
  ASSERT_TRUE(presence.Connect("ana@example.com", "AnaLogin", "lobby-pass"));
  ASSERT_TRUE(pump([&] { return presence.IsLoggedIn(); }));
  EXPECT_EQ(described(), u"AnaLogin");

  presence.Disconnect();
  online.Shutdown();
  EXPECT_EQ(described(), u"Ana");
  OnlineSettings::Reset();
  chat.Stop();
  presenceServer.Stop();
  profile->info = kept;
}

// Chat sending: empty texts and private messages to no one are not sent;
// a private message goes to the first slot whose name begins with the name.
TEST_F(GameLobbyTest, ChatGoesWhereItsKindSays) {
  GameSetup& setup = GameSetup::Instance();
  setup.slots[1].name = "Alfred";
  setup.slots[2].name = "Alma";
  EXPECT_FALSE(GameLobby::SendChatToAll(u""));
  EXPECT_FALSE(GameLobby::SendPrivateChat(u"Bob", u"hi"));
  EXPECT_FALSE(GameLobby::SendPrivateChat(u"alma", u"hi"));
  EXPECT_TRUE(gSent.empty());
  EXPECT_TRUE(GameLobby::SendPrivateChat(u"Alm", u"hi"));
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Kind(), kChatPrivate);
  EXPECT_EQ(gSent[0].slot, 2);
  // Without a team mate, team chat goes to all.
  gSent.clear();
  setup.slots[0].team = 1;
  setup.slots[1].team = 2;
  setup.slots[2].team = 3;
  EXPECT_TRUE(GameLobby::SendTeamChat(u"hi"));
  ASSERT_EQ(SentKinds(), (std::vector<uint16_t>{kChatAll, kChatAll}));
  EXPECT_EQ(gSent[0].slot, 1);
  EXPECT_EQ(gSent[1].slot, 2);
  // With one, to each allied human with a connection (this machine too).
  gSent.clear();
  setup.slots[2].team = 1;
  EXPECT_TRUE(GameLobby::SendTeamChat(u"hi"));
  ASSERT_EQ(SentKinds(), (std::vector<uint16_t>{kChatAllies, kChatAllies}));
  EXPECT_EQ(gSent[0].slot, 0);
  EXPECT_EQ(gSent[1].slot, 2);
  // A ping is answered to its sender.
  gSent.clear();
  From(2, WriteWord(kPing, 77));
  ASSERT_EQ(SentKinds(), std::vector<uint16_t>{kPingReply});
  EXPECT_EQ(gSent[0].slot, 2);
  EXPECT_EQ(gSent[0].Word(2), 77);
}

// A typed battle line by its prefix, through the lobby's senders: team and
// all chat reach only the chosen recipients (an observer's only observers),
// a private line its receiver; every line sent clears the tick flag.
TEST_F(GameLobbyTest, TypedLinesReachTheChosenRecipients) {
  GameSetup& setup = GameSetup::Instance();
  setup.slots[1].name = "bob";
  setup.slots[2].name = "bobby";
  setup.slots[0].team = setup.slots[2].team = 1;
  setup.slots[1].team = 2;
  ChatHooks::Install();
  ChatState::Reset();
  ChatState::chatMode = ChatState::kModeAllies;
  struct Case {
    const char16_t* line;
    std::vector<std::pair<uint16_t, int32_t>> sent;  // kind and slot
    std::u16string text;
  };
  const Case cases[] = {
      {u"/team x", {{kChatAllies, 0}, {kChatAllies, 2}}, u"x"},
      {u"/T x", {{kChatAllies, 0}, {kChatAllies, 2}}, u"x"},
      {u"/SAY x", {{kChatAll, 1}, {kChatAll, 2}}, u"x"},
      {u"/MSG bob hi", {{kChatPrivate, 1}}, u"hi"},
      {u"plain", {{kChatAllies, 0}, {kChatAllies, 2}}, u"plain"},
      {u"/MSG  hi", {}, u""},
      {u"/MSG bob", {}, u""},
  };
  for (const Case& c : cases) {
    gSent.clear();
    GameFrame::ticking = 1;
    ChatState::SendChatLine(c.line);
    std::vector<std::pair<uint16_t, int32_t>> sent;
    for (const Sent& m : gSent) sent.push_back({m.Kind(), m.slot});
    const std::string label(c.line, c.line + std::char_traits<char16_t>::length(c.line));
    EXPECT_EQ(sent, c.sent) << label;
    EXPECT_EQ(GameFrame::ticking, c.sent.empty() ? 1 : 0) << label;
    if (!gSent.empty()) {
      Reader r(gSent[0].bytes.data() + 2, uint32_t(gSent[0].bytes.size() - 2));
      EXPECT_EQ(r.Text(kChatUnits), c.text) << label;
    }
  }
  // A send toggle off: that player gets neither team nor all chat.
  ChatState::SetRecipient(2, false);
  gSent.clear();
  ChatState::SendChatLine(u"/SAY x");
  ChatState::SendChatLine(u"/T x");
  ASSERT_EQ(gSent.size(), 2u);
  EXPECT_EQ(gSent[0].slot, 1);
  EXPECT_EQ(gSent[1].slot, 0);
  // An observer's all chat reaches observers only.
  ChatState::Reset();
  setup.slots[0].team = setup.slots[2].team = 10;
  gSent.clear();
  ChatState::SendChatLine(u"plain");
  ChatState::chatMode = ChatState::kModeAll;
  ChatState::SendChatLine(u"plain");
  ASSERT_EQ(gSent.size(), 3u);
  EXPECT_EQ(gSent[2].slot, 2);
  EXPECT_EQ(gSent[2].Kind(), kChatAll);
  ChatState::chatMode = ChatState::kModeAllies;
  GameFrame::ticking = 0;
}

// Chat lines from the players of a battle: formatted with the interface
// texts and the senders' names, cut to 99 characters; a muted sender's lines,
// and a defeated sender's while this player still plays, are not shown.
TEST_F(GameLobbyTest, ChatLinesShowWithTheSendersNameUnlessMutedOrDefeated) {
  kit::QvxWriter w;
  for (uint32_t i = 0; i <= GameLobby::kInterfaceTextTable; ++i) {
    std::vector<kit::TextTableEntry> texts;
    if (i == GameLobby::kInterfaceTextTable) texts = {{60, u"%s: %s"}, {61, u"%s (team): %s"}, {62, u"%s to %s: %s"}};
    w.Add(u"", u"t" + std::u16string(1, char16_t(u'a' + i)) + u".txt", kit::BuildTextTable(texts), false);
  }
  const std::vector<uint8_t> archive = w.Build();
  const std::string path = root_ + "/Text.QVX";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(archive.data()), std::streamsize(archive.size()));
  const Z_Archive::Handle text = Z_Archive::Open(Z_String(path.c_str()), true);
  ASSERT_NE(text, 0u);
  Z_TextTable::PreparePool();
  Z_TextTable::InitCache(GameLobby::kInterfaceTextTable + 1, text);
  PlayerCreation creation;
  creation.networkMode = 1;  // players from the slots
  const char* names[3] = {"Host", "Alfred", "Alma"};
  for (int i = 0; i < 3; ++i) {
    creation.slots[i].used = 1;
    creation.slots[i].name = names[i];
    creation.slots[i].kind = 3;
  }
  PlayerManager::CreatePlayers(creation);
  PlayerManager::SetLocalPlayerIndex(0);
  InGameInterface::ClearChat();

  From(1, WriteText(kChatAll, std::u16string(150, u'x'), 200));
  From(2, WriteText(kChatPrivate, u"psst", kChatUnits));
  From(1, WriteText(kChatAllies, u"with me", kChatUnits));
  InGameInterface::SetMuted(2, true);
  From(2, WriteText(kChatAll, u"muted", kChatUnits));
  InGameInterface::SetMuted(2, false);
  const std::vector<std::u16string> lines = {u"Alfred: " + std::u16string(99, u'x'), u"Alma to Host: psst",
                                             u"Alfred (team): with me"};
  EXPECT_EQ(InGameInterface::ChatLines(), lines);
  // A defeated sender is heard only by a defeated player, and its messages
  // are dropped unread while this player plays.
  PlayerManager::GetPlayer(1)->defeated = 1;
  PlayerManager::GetPlayer(1)->active = 1;
  PlayerManager::GetPlayer(0)->active = 1;
  EXPECT_TRUE(GameLobby::SenderSilenced(1));
  From(1, WriteText(kChatAll, u"from beyond", kChatUnits));
  EXPECT_EQ(InGameInterface::ChatLines().size(), 3u);
  PlayerManager::GetPlayer(0)->defeated = 1;
  EXPECT_FALSE(GameLobby::SenderSilenced(1));
  From(1, WriteText(kChatAll, u"from beyond", kChatUnits));
  EXPECT_EQ(InGameInterface::ChatLines().back(), u"Alfred: from beyond");

  InGameInterface::ClearChat();
  PlayerManager::DestroyPlayers();
  Z_TextTable::FreeCache();
  Z_TextTable::PreparePool();
  Z_Archive::Close(text);
}

// Level requests name a level before its extension; nothing else is offered.
TEST(GameLobbyLevelTest, ALevelRequestNamesTheTextBeforeItsExtension) {
  struct Case {
    std::u16string text, name;
  } cases[] = {{u"Demo.ksv", u"Demo"},          {u"Demo.ksv.tq1", u"Demo.ksv"}, {u"Demo", u""},
               {u"..\\x.ksv", u"..\\x"},        {u"Demo.KSV", u""},             {u"A.tq1.ksv", u"A"}};
  for (const Case& c : cases) EXPECT_EQ(GameLobby::RequestedLevelName(c.text), c.name);
}

// Every kind only the host may send, sent by a client first: the lobby must
// change nothing (no setup field, no answer, no notice, no player dropped, no
// start); then the same message from the host must change something, which
// shows the case would catch a kind missing from the host-only list.
TEST_F(GameLobbyTest, EveryHostOnlyKindFromAClientChangesNothing) {
  WholeSetup whole;
  whole.gameSpeed = 9;
  whole.gameType = 2;
  whole.timeLimit = 45;
  whole.tournament = 1;
  whole.mapName = u"Other.ksv";
  ComputerPlayer computer;
  computer.slot = 4;
  computer.name = u"Grim";
  struct Case {
    const char* what;
    std::vector<uint8_t> message;
  };
  const Case cases[] = {
      {"password query", WriteWord(kPasswordQuery, 0)},
      {"start", WriteStart(50, 1234)},
      {"setup sent", WriteWord(kSetupSent, 0)},
      {"kick", WriteWord(kKick, 2)},
      {"slot type", WritePair(kSlotType, 3, 2)},
      {"map", WriteMap(1, 2, u"Other.ksv")},
      {"game type", WriteWord(kGameType, 4)},
      {"game name", WriteText(kGameName, u"Mine", kGameNameUnits)},
      {"slot count", WriteWord(kSlotCount, 2)},
      {"time limit", WriteWord(kTimeLimit, 30)},
      {"game speed", WriteWord(kGameSpeed, 10)},
      {"starting resources", WriteWord(kStartingResources, 2)},
      {"fate acquisition", WriteWord(kFateAcquisition, 2)},
      {"handicap allowed", WriteByte(kHandicapAllowed, 1)},
      {"option a", WriteByte(kOptionA, 1)},
      {"option b", WriteByte(kOptionB, 1)},
      {"allies nearby", WriteByte(kAlliesNearby, 0)},
      {"computer player", WriteComputerPlayer(computer)},
      {"tournament", WriteWord(kTournament, 1)},
      {"whole setup", WriteWholeSetup(whole)},
  };
  // What a message could change, as one string of bytes.
  auto observe = [] {
    const GameSetup& setup = GameSetup::Instance();
    Z_ByteWriter out;
    setup.Save(out, true);
    setup.secondName.Save(out);
    for (uint8_t o : setup.options) out.WriteU8(o);
    for (uint8_t a : GameSessionSide::Instance().awaitingSetup) out.WriteU8(a);
    for (int32_t s = 0; s < 3; ++s) out.WriteI32(Z_Session::Instance().GetPlayer(s).state);
    out.WriteU8(Z_Session::Instance().InSession() ? 1 : 0);
    out.WriteI32(Application::Instance().state.load());
    out.WriteU32(uint32_t(gSent.size()));
    out.WriteU32(uint32_t(gNotices.size()));
    return out.Bytes();
  };
  bool first = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!first) {
      TearDown();
      SetUp();
    }
    first = false;
    GameSessionSide::Instance().awaitingSetup[1] = 1;  // so a setup-sent message has something to ask for
    const std::vector<uint8_t> before = observe();
    From(1, c.message);
    EXPECT_EQ(observe(), before) << "honoured from a client";
    From(0, c.message);
    EXPECT_NE(observe(), before) << "the case shows nothing even from the host";
  }
}

namespace {
int gOnlineStatusHeard = 0;
void CountOnlineStatus(int32_t, const void*, void*) { ++gOnlineStatusHeard; }
}  // namespace

// The host's start message ends the lobby screens: nothing listens to the
// online client after it.
TEST_F(GameLobbyTest, TheStartMessageClearsTheOnlineListeners) {
  OnlineClient& online = OnlineClient::Instance();
  ASSERT_TRUE(online.IsStarted() || online.Init(7, 9, MultiplayerSession::kOnlineProtocol));
  online.AddStatusListener(&CountOnlineStatus, nullptr);
  gOnlineStatusHeard = 0;
  online.Callbacks().disconnected(nullptr, "", online.Callbacks().param);
  EXPECT_EQ(gOnlineStatusHeard, 1);
  From(0, WriteStart(50, 1234));
  online.Callbacks().disconnected(nullptr, "", online.Callbacks().param);
  EXPECT_EQ(gOnlineStatusHeard, 1);
}
