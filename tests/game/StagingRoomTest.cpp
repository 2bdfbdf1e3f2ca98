// The staging room and the game settings dialog in this process, over the
// demo content's definitions, as host and as guest of a session whose other
// machines are scripted: what the screens send is captured at the session's
// lobby hook, and every message (theirs and the peers') reaches the setup
// through the lobby's receiving, as the session delivers it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AIProfileList.h"
#include "effects/Effect.h"
#include "effects/EffectDefinitionCache.h"
#include "effects/EffectSystem.h"
#include "effects/EffectVisuals.h"
#include "frontend/FrontEndFlow.h"
#include "frontend/GameSettingsScreen.h"
#include "frontend/LevelList.h"
#include "frontend/LeaveOnlinePlay.h"
#include "frontend/OnlineHubScreen.h"
#include "frontend/OnlineMessageScreen.h"
#include "frontend/StagingLobby.h"
#include "frontend/StagingRoomScreen.h"
#include "game/Application.h"
#include "game/GameLobby.h"
#include "game/GameSessionSide.h"
#include "game/GameSetup.h"
#include "game/StagingLobbyHooks.h"
#include "hud/InGameInterface.h"
#include "net/LobbyMessages.h"
#include "net/MultiplayerSession.h"
#include "net/Z_Session.h"
#include "platform/BaseFolder.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tests/render/KitArchiveFile.h"
#include "tools/kit/KitAIProfile.h"
#include "tools/kit/KitEffect.h"
#include "tools/kit/KitMap.h"
#include "ui/FadeQuad.h"
#include "ui/UICheckBox.h"
#include "ui/UIDropDownList.h"
#include "ui/UIEffect.h"
#include "ui/UIEditBox.h"
#include "ui/UILabel.h"
#include "ui/UIManager.h"

namespace staging_room_test {

namespace fs = std::filesystem;
using F = FrontEndFlow;
using SR = StagingRoomScreen;
using GS = GameSettingsScreen;
using namespace lobby;

struct Sent {
  std::vector<uint8_t> bytes;
  uint16_t Kind() const { return uint16_t(bytes[0] | bytes[1] << 8); }
  uint16_t Word(size_t at) const { return at + 1 < bytes.size() ? uint16_t(bytes[at] | bytes[at + 1] << 8) : 0xFFFF; }
};
std::vector<Sent> gSent;
bool Capture(const std::vector<uint8_t>& m, int32_t, int32_t) {
  gSent.push_back(Sent{m});
  return true;
}

// The guest's view: slot 1 of the host in slot 0.
int32_t GuestSlot() { return 1; }
int32_t HostSlotZero() { return 0; }
bool NotHosting() { return false; }

std::vector<uint8_t> LevelBytes(const char16_t* name) {
  kit::MapDesc d;
  d.displayName = name;
  d.playerCount = 4;
  d.gameTypeFlags = 0x1F;
  return kit::BuildMap(d, 125);
}

// The host hosts in slot 0 of a session without sockets; slots 1 and 2 hold
// loopback peers, humans of the setup.
class StagingRoomTest : public FrontEndFixture {
 protected:
  void SetUp() override {
    FrontEndFixture::SetUp();
    char name[] = "/tmp/vorns-staging-XXXXXX";
    root_ = mkdtemp(name);
    fs::create_directories(root_ + "/Levels");
    Write("Demo.ksv", LevelBytes(u"Demo"));
    Write("Other.ksv", LevelBytes(u"Other"));
    std::string error;
    ASSERT_TRUE(kit::WriteDemoAIProfiles(root_, error)) << error;
    platform::SetBaseFolder(root_ + "/");
    installedReader_ = LevelList::headerReader;
    LevelList::Free();
    LevelList::headerReader = &GameSessionSide::ReadLevelHeader;
    AIProfileList::Instance().Clear();
    AIProfileList::Instance().Build();
    gSent.clear();
    savedState_ = Application::Instance().state.load();
    MultiplayerSession::SetGameSide(&GameSessionSide::Instance());
    MultiplayerSession::UseGameSockets(false);
    MultiplayerSession::SetLocalSlot(0);
    GameSetup& setup = GameSetup::Instance();
    setup.Reset();
    setup.slotCount = 4;
    setup.maxPlayers = 4;
    setup.mapPath = "Demo.ksv";
    MultiplayerSession::gameMode = 3;
    ASSERT_TRUE(MultiplayerSession::SetMode(1, true));
    Z_Session& core = Z_Session::Instance();
    ASSERT_TRUE(core.AddLoopbackPeer(1));
    ASSERT_TRUE(core.AddLoopbackPeer(2));
    Human(0, "Host", 0, 1, true);
    Human(1, "Bob", 1, 2, false);
    Human(2, "Cy", 2, 3, true);
    GameLobby::Reset();
    for (uint8_t& a : GameSessionSide::Instance().awaitingSetup) a = 0;
    StagingLobbyHooks::Install();
    MultiplayerSession::lobbySendHook = &Capture;
    F::services = {};
    F::currentKind = F::previousKind = -1;
    InGameInterface::messageText.clear();
  }
  void TearDown() override {
    F::ClearMessages();
    F::services = {};
    F::currentKind = F::previousKind = -1;
    FadeQuad::Global().fading = false;
    StagingLobby::services = {};
    GameLobby::stagingChatHook = nullptr;
    FrontEndFixture::TearDown();
    MultiplayerSession::lobbySendHook = nullptr;
    MultiplayerSession::ClearHandlers();
    Z_Session::Instance().SetInGame(true);
    MultiplayerSession::gameMode = 0;
    MultiplayerSession::SetMode(0, true);
    MultiplayerSession::Shutdown();
    MultiplayerSession::SetGameSide(nullptr);
    GameSetup::Instance().Reset();
    GameLobby::Reset();
    Application::Instance().state.store(savedState_);
    AIProfileList::Instance().Clear();
    platform::SetBaseFolder("");
    LevelList::Free();
    LevelList::headerReader = installedReader_;
    fs::remove_all(root_);
  }
  void Write(const std::string& file, const std::vector<uint8_t>& bytes) {
    std::ofstream(root_ + "/Levels/" + file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  static void Human(int32_t slot, const char* name, int32_t colour, uint32_t team, bool ready) {
    GameSetup::Slot& s = GameSetup::Instance().slots[slot];
    s.name = name;
    s.occupied = 1;
    s.kind = 3;
    s.colour = colour;
    s.team = team;
    s.ready = ready ? 1 : 0;
  }
  void AsGuest() {
    StagingLobby::services.localSlot = &GuestSlot;
    StagingLobby::services.hostSlot = &HostSlotZero;
    StagingLobby::services.hosting = &NotHosting;
    GameLobby::mapPresent = true;  // the host's map check found it here
  }
  // The room shown, its fade-in over.
  SR* ShowRoom() {
    F::GoTo(SR::kKind);
    SR* room = SR::Instance();
    if (room) Frames();
    gSent.clear();
    return room;
  }
  static void Frames(int n = 4) {
    static uint32_t now = 0;
    for (int i = 0; i < n; ++i) {
      now += 2000;
      FadeQuad::Global().fading = false;
      if (UIScreen* top = UIManager::GetTopScreen()) top->Update(now);
      F::ProcessScreenMessages(F::kImmediate);
      F::ProcessScreenMessages(F::kWaiting);
    }
  }
  // What was sent reaches the setup as from the sender, then is forgotten.
  static void Echo(int32_t sender) {
    const std::vector<Sent> sent = gSent;
    gSent.clear();
    for (const Sent& s : sent) GameLobby::Receive(sender, s.bytes.data(), uint32_t(s.bytes.size()));
  }
  static std::vector<uint16_t> Kinds() {
    std::vector<uint16_t> out;
    for (const Sent& s : gSent) out.push_back(s.Kind());
    return out;
  }
  static void Choose(UIScreen* screen, UIDropDownList* d, int32_t entry) {
    ASSERT_NE(d, nullptr);
    d->SetSelection(entry);
    screen->OnControlEvent(kEventDropDownClosed, d, 0);
  }
  static void Click(UIScreen* screen, int32_t id) {
    UIWidget* w = screen->GetControlById(id);
    ASSERT_NE(w, nullptr) << id;
    screen->OnControlEvent(kEventButtonClicked, w, 0);
  }
  // The network screens' message box is open with these words under the
  // staging room's title.
  static std::u16string Message() {
    const OnlineMessageScreen* box = OnlineMessageScreen::Instance();
    if (!box || !UIManager::IsScreenShown(box)) return {};
    return std::u16string(box->Title().GetWide()) + u"\n" + box->Text().GetWide();
  }
  static bool Shows(const char16_t* words) {
    const std::u16string m = Message();
    return m.rfind(u"Staging room\n", 0) == 0 && m.find(words) != std::u16string::npos;
  }
  // Its OK, and the box gone.
  static void CloseMessage() {
    OnlineMessageScreen* box = OnlineMessageScreen::Instance();
    ASSERT_NE(box, nullptr);
    Click(box, OnlineMessageScreen::kOk);
    for (int i = 0; i < 20 && UIManager::IsScreenShown(box); ++i) Frames(1);
    ASSERT_FALSE(UIManager::IsScreenShown(box));
  }

  std::string root_;
  bool (*installedReader_)(const uint8_t*, uint64_t, LevelHeader&) = nullptr;
  int32_t savedState_ = 0;
};

// The host's rows follow the setup; Start waits for every connected human,
// refuses shared colours and a single team, then starts the ready round and
// locks Start and Settings.
TEST_F(StagingRoomTest, TheHostStartsOnlyWhenEveryHumanIsReadyWithOwnColoursAndTwoTeams) {
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->IsHost());
  EXPECT_EQ(room->RowCount(), 4);
  ASSERT_NE(room->LocalRecord(), nullptr);
  EXPECT_EQ(room->FindRow(0), 0);
  EXPECT_EQ(room->FindRow(1), 1);
  EXPECT_TRUE(room->SettingsButton() && !room->SettingsButton()->hidden);
  UILabel* start = room->ReadyButton();
  ASSERT_NE(start, nullptr);
  Frames(1);
  EXPECT_TRUE(start->disabled) << "Bob is not ready";
  GameLobby::Receive(1, Writer(kReady).U16(1).U8(1).Bytes().data(), 5);
  Frames(1);
  ASSERT_FALSE(start->disabled);
  struct Case {
    const char* what;
    int32_t bobColour;
    uint32_t bobTeam;
    const char16_t* message;
  };
  const Case cases[] = {{"shared colour", 0, 2, u"share a colour"},
                        {"one team", 1, 1, u"one team"},
                        {"ready to go", 1, 2, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    GameSetup::Instance().slots[1].colour = c.bobColour;
    GameSetup::Instance().slots[1].team = c.bobTeam;
    GameSetup::Instance().slots[2].team = c.bobTeam;
    gSent.clear();
    Frames(1);
    Click(room, SR::kReadyStart);
    if (c.message) {
      EXPECT_TRUE(Shows(c.message)) << Z_String(Message().c_str()).GetNarrow();
      EXPECT_TRUE(gSent.empty());
      CloseMessage();
    } else {
      EXPECT_EQ(Kinds(), std::vector<uint16_t>{kSetupCheck});
      EXPECT_TRUE(start->disabled);
      EXPECT_TRUE(room->SettingsButton()->disabled);
    }
  }
}

// The guest's row 0 sends for its own slot only and locks while ready; the
// random side goes as side 1 with the flag and shows as random again; the
// other rows stay out of its reach.
TEST_F(StagingRoomTest, AGuestChangesItsOwnRowOnlyAndItLocksWhileReady) {
  AsGuest();
  GameSetup::Instance().slots[1].side = 2;
  GameSetup::Instance().slots[1].randomSide = 0;
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  EXPECT_FALSE(room->IsHost());
  ASSERT_EQ(room->FindRow(1), 0) << "the guest's own slot in row 0";
  EXPECT_EQ(room->FindRow(0), 1);
  EXPECT_TRUE(room->SettingsButton()->hidden);
  EXPECT_EQ(room->SideList(0)->FirstSelected(), 1);
  for (int r = 1; r < SR::kRows; ++r) EXPECT_TRUE(room->SideList(r)->disabled) << r;
  Choose(room, room->SideList(0), 2);
  ASSERT_EQ(gSent.size(), 1u);
  EXPECT_EQ(gSent[0].Kind(), kSide);
  EXPECT_EQ(gSent[0].Word(2), 1) << "slot";
  EXPECT_EQ(gSent[0].Word(4), 1) << "side 1";
  EXPECT_EQ(gSent[0].bytes[6], 1) << "random";
  Echo(1);
  Frames(1);
  EXPECT_EQ(room->SideList(0)->FirstSelected(), 2);
  // A change of another row's list (were it open to the guest) sends nothing.
  Choose(room, room->SideList(1), 1);
  EXPECT_TRUE(gSent.empty());
  // Ready: sent for its slot; once the setup says so, row 0 locks.
  Click(room, SR::kReadyStart);
  ASSERT_EQ(Kinds(), std::vector<uint16_t>{kReady});
  EXPECT_EQ(gSent[0].Word(2), 1);
  Echo(1);
  Frames(1);
  for (UIDropDownList* d : {room->SideList(0), room->ColourList(0), room->TeamList(0)}) EXPECT_TRUE(d->disabled);
  // Event 8 disables Ready and shows the host's path as it is; 9 enables it.
  GameSetup::Instance().mapPath = "%s%n";
  room->OnSessionEvent(8, -1, GameLobby::kTextMapMissing);
  EXPECT_TRUE(room->ReadyButton()->disabled);
  EXPECT_TRUE(Shows(u"The map %s%n is not in your levels folder."));
  room->OnSessionEvent(9, -1, 0);
  EXPECT_FALSE(room->ReadyButton()->disabled);
}

// What the host's lists send: a computer choice on a human's row reverts
// silently; an empty row closes and opens its slot; game type 3 sends no team; a computer cannot take a ready
// player's colour, a human can and then cannot become ready.
TEST_F(StagingRoomTest, TheHostsListsSendOnlyWhatTheRulesAllow) {
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  ASSERT_GE(room->Choices().size(), 1u);
  // Bob's row: a computer choice goes back to open without a message.
  Choose(room, room->PlayerList(1), 2);
  EXPECT_TRUE(gSent.empty());
  EXPECT_EQ(room->PlayerList(1)->FirstSelected(), 0);
  EXPECT_EQ(room->RowAt(1).remembered, 0);
  // An empty row closed, then opened again: the last open slot, then the first closed one.
  Choose(room, room->PlayerList(3), 1);
  ASSERT_EQ(Kinds(), std::vector<uint16_t>{kSlotType});
  EXPECT_EQ(gSent[0].Word(2), 3);
  EXPECT_EQ(gSent[0].Word(4), 2);
  Echo(0);
  Frames(1);
  EXPECT_EQ(GameSetup::Instance().slots[3].kind, 2u);
  EXPECT_EQ(room->RowState(3), 1) << "the closed row matches the closed slot";
  Choose(room, room->PlayerList(3), 0);
  ASSERT_EQ(Kinds(), std::vector<uint16_t>{kSlotType});
  EXPECT_EQ(gSent[0].Word(2), 3);
  EXPECT_EQ(gSent[0].Word(4), 0);
  Echo(0);
  Frames(1);
  EXPECT_EQ(GameSetup::Instance().slots[3].kind, 0u);
  // An empty row: a computer player with its defaults, for the highest free slot.
  Choose(room, room->PlayerList(3), 2);
  EXPECT_EQ(Kinds(), (std::vector<uint16_t>{kComputerPlayer, kHandicap, kSide, kColour, kTeam, kReady, kGroupMovement}));
  const uint16_t computerSlot = gSent[0].Word(2);
  EXPECT_EQ(computerSlot, 3);
  Echo(0);
  Frames(1);
  gSent.clear();
  const int row = room->FindRow(computerSlot);
  ASSERT_EQ(row, 3) << "the computer lands in the row that chose it";
  // The computer's colour: the host's (ready) colour is refused.
  const int32_t before = GameSetup::Instance().slots[computerSlot].colour;
  Choose(room, room->ColourList(row), 0);
  EXPECT_TRUE(gSent.empty());
  EXPECT_EQ(room->ColourList(row)->FirstSelected(), before);
  // Team changes go, except in game type 3.
  Choose(room, room->TeamList(row), 0);
  EXPECT_EQ(Kinds(), std::vector<uint16_t>{kTeam});
  gSent.clear();
  GameSetup::Instance().gameType = 3;
  Frames(1);
  Choose(room, room->TeamList(row), 2);
  EXPECT_TRUE(gSent.empty());
  // The host (a human) takes Bob's colour while Bob is ready ...
  GameSetup::Instance().gameType = 1;
  GameSetup::Instance().slots[1].ready = 1;
  GameSetup::Instance().slots[2].ready = 0;
  GameSetup::Instance().slots[0].ready = 0;
  Frames(1);
  Choose(room, room->ColourList(0), 1);
  EXPECT_EQ(Kinds(), std::vector<uint16_t>{kColour});
  Echo(0);
  Frames(1);
  // ... and then cannot become ready.
  Click(room, SR::kReadyStart);
  EXPECT_TRUE(gSent.empty());
  EXPECT_TRUE(Shows(u"A ready player has that colour"));
}

// Peers' values past the lists show as no choice; fewer rows send team 0 for
// a team that is gone; closed rows follow the closed slots, and stop when
// none is left to switch; the any-profile draw with no profile left sends
// nothing; chat lines are cut to 99 characters.
TEST_F(StagingRoomTest, OutOfRangeValuesRowCountsClosedRowsEmptyDrawsAndChat) {
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  GameSetup& setup = GameSetup::Instance();
  setup.slots[1].colour = 9;
  setup.slots[1].team = 8;
  Frames(1);
  EXPECT_EQ(room->ColourList(1)->FirstSelected(), -1);
  EXPECT_EQ(room->TeamList(1)->FirstSelected(), -1);
  // Team 4 of 4 rows, then two rows.
  setup.slots[1].team = 4;
  Frames(1);
  EXPECT_EQ(room->TeamList(1)->FirstSelected(), 3);
  gSent.clear();
  setup.slotCount = 2;
  Frames(1);
  EXPECT_EQ(room->RowCount(), 2);
  ASSERT_EQ(Kinds(), std::vector<uint16_t>{kTeam});
  EXPECT_EQ(gSent[0].Word(2), 1);
  EXPECT_EQ(gSent[0].Word(4), 0);
  gSent.clear();
  // Eight slots counted, four of them closed, but three free rows.
  setup.slotCount = 8;
  for (int32_t s = 4; s < 8; ++s) setup.slots[s].kind = 2;
  room->SetRowCount(4);
  room->MatchClosedRows();
  for (int r = 2; r < 4; ++r) EXPECT_EQ(room->RowState(r), 1) << r;
  EXPECT_EQ(room->RowState(1), 2) << "Bob's row stays his";
  // As many closed slots as free rows: nothing more to switch.
  room->MatchClosedRows();
  for (int r = 2; r < 4; ++r) EXPECT_EQ(room->RowState(r), 1) << r;
  // The any-profile choice after the profiles are gone: back, nothing sent.
  int32_t any = -1;
  for (size_t i = 0; i < room->Choices().size(); ++i)
    if (room->Choices()[i].anyProfile) any = int32_t(i) + 2;
  ASSERT_GE(any, 2);
  room->SetRowCount(4);
  for (int32_t s = 4; s < 8; ++s) setup.slots[s].kind = 0;
  Choose(room, room->PlayerList(3), 0);
  gSent.clear();
  AIProfileList::Instance().Clear();
  const int32_t remembered = room->RowAt(3).remembered;
  Choose(room, room->PlayerList(3), any);
  EXPECT_TRUE(gSent.empty());
  EXPECT_EQ(room->PlayerList(3)->FirstSelected(), remembered);
  // A long chat line.
  auto* entry = dynamic_cast<UIEditBox*>(room->GetControlById(SR::kChatEntry));
  ASSERT_NE(entry, nullptr);
  entry->SetText(Z_String(std::u16string(150, u'x').c_str()));
  Click(room, SR::kSend);
  ASSERT_EQ(Kinds(), std::vector<uint16_t>{kStagingChat});
  Reader r(gSent[0].bytes.data(), uint32_t(gSent[0].bytes.size()));
  uint16_t kind = 0, slot = 0;
  r.U16(kind);
  r.U16(slot);
  EXPECT_EQ(r.Text(200).size(), 99u);
  EXPECT_EQ(entry->text.GetLength(), 0);
}

// The host leaving the setup takes the guest back to the network game screen.
// The ready indicators are the demo's effects: each row with a player plays
// the one of its state (red waiting, green ready) and stops the other, a
// change swaps them and fades both in from 0.38 + 0.62 sin(0.06) to 0.38 over
// half a turn of frames, and rows without a player play neither.
TEST_F(StagingRoomTest, TheReadyIndicatorsPlayTheEffectOfEachRowsState) {
  ASSERT_TRUE(EffectVisuals::Init());
  kit::QvxWriter writer;
  kit::AddDemoEffects(writer);
  KitArchiveFile effects(writer);
  EffectDefinitionCache::Instance().SetArchive(uint32_t(writer.Count()), effects.Get());
  struct Cleanup {
    ~Cleanup() {
      UIManager::Effects().DestroyAll();
      EffectDefinitionCache::Instance().SetArchive(0, nullptr);
      EffectVisuals::Shutdown();
    }
  } cleanup;
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  auto playing = [&](UIEffect* e) { return e && e->GetEffect() && e->GetEffect()->IsRunning(); };
  auto state = [&](int32_t slot) {
    const int row = room->FindRow(slot);
    if (row < 0) return std::string("no row");
    return std::string(playing(room->NotReadyIndicator(row)) ? "waiting" : "") +
           (playing(room->ReadyIndicator(row)) ? "ready" : "");
  };
  ASSERT_NE(room->ReadyIndicator(0), nullptr);
  EXPECT_EQ(room->ReadyIndicator(0)->effectIndex, int32_t(kit::kDemoReadyIndicatorEffect));
  EXPECT_EQ(room->NotReadyIndicator(0)->effectIndex, int32_t(kit::kDemoWaitingIndicatorEffect));
  EXPECT_EQ(state(0), "ready");  // the host counts as ready
  EXPECT_EQ(state(1), "waiting");
  EXPECT_EQ(state(2), "ready");
  for (int r = 3; r < SR::kRows; ++r) {
    EXPECT_FALSE(playing(room->NotReadyIndicator(r)) || playing(room->ReadyIndicator(r))) << r;
  }
  // Bob says he is ready: his row swaps, both effects fade in anew.
  GameSetup::Instance().slots[1].ready = 1;
  Frames(1);
  EXPECT_EQ(state(1), "ready");
  const int bob = room->FindRow(1);
  EXPECT_NEAR(room->ReadyIndicator(bob)->holder.opacity, 0.38f + 0.62f * std::sin(0.06f), 0.01f);
  EXPECT_NEAR(room->NotReadyIndicator(bob)->holder.opacity, 0.38f + 0.62f * std::sin(0.06f), 0.01f);
  Frames(60);
  EXPECT_NEAR(room->ReadyIndicator(bob)->holder.opacity, 0.38f, 0.01f);
  // Cy leaves: her row plays nothing.
  const int cy = room->FindRow(2);
  GameSetup::Instance().slots[2].occupied = 0;
  Frames(1);
  EXPECT_FALSE(playing(room->NotReadyIndicator(cy)) || playing(room->ReadyIndicator(cy)));
}

TEST_F(StagingRoomTest, TheHostsSlotEmptyingTakesTheGuestBackToTheNetworkGames) {
  AsGuest();
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  ASSERT_EQ(room->FindRow(0), 1);
  GameSetup::Instance().slots[0].occupied = 0;
  Frames(6);
  EXPECT_EQ(F::CurrentKind(), SR::kNetworkGameKind);
}

// Leaving an online room goes back to the hub, which opens on its lobby; the
// session returns to client mode.
TEST_F(StagingRoomTest, LeavingOnlineOpensTheHubOnItsLobby) {
  AsGuest();
  SR* room = ShowRoom();
  ASSERT_NE(room, nullptr);
  LeaveOnlinePlay::online = 1;
  OnlineHubScreen::showLobby = 0;
  Click(room, SR::kLeave);
  EXPECT_EQ(OnlineHubScreen::showLobby, 1);
  EXPECT_EQ(MultiplayerSession::Mode(), 2);
  EXPECT_FALSE(room->IsInputEnabled());
  LeaveOnlinePlay::online = 0;
  OnlineHubScreen::showLobby = 0;
  F::ClearMessages();
}

// The room's messages open the network screens' message box under the room's
// title: a guest without the host's map hears at the show whether it lacks
// the map or holds another of that name; being taken out of the game leaves
// the room only at the box's OK.
TEST_F(StagingRoomTest, MessagesOpenTheMessageBoxAndTheRemovalLeavesAtItsOk) {
  AsGuest();
  const LevelInfo* demo = LevelList::At(LevelList::IndexOfPath(Z_String("Demo.ksv")));
  ASSERT_NE(demo, nullptr);
  struct Case {
    const char16_t* map;
    const char16_t* words;
  } cases[] = {{u"Gone.ksv", u"The map Gone.ksv is not in your levels folder."},
               {u"Demo.ksv", u"Your map Demo.ksv is not the host's"}};
  SR* room = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(Z_String(c.map).GetNarrow());
    // The check's own notice goes to nobody: the room tells it at its show.
    MultiplayerSession::ClearEventHandler();
    GameLobby::CheckMap(c.map, demo->checksum + 1, demo->fileSize);
    ASSERT_FALSE(GameLobby::MapPresent());
    room = ShowRoom();
    ASSERT_NE(room, nullptr);
    EXPECT_TRUE(Shows(c.words)) << Z_String(Message().c_str()).GetNarrow();
    EXPECT_TRUE(room->ReadyButton()->disabled);
    CloseMessage();
    EXPECT_EQ(F::CurrentKind(), SR::kKind);
    F::Leave();  // the next case shows it again
    ASSERT_FALSE(UIManager::IsScreenShown(room));
  }
  GameLobby::mapPresent = true;
  room = ShowRoom();
  room->OnSessionEvent(4, 2, 4580);  // another player left: nothing to say here
  EXPECT_TRUE(Message().empty());
  room->OnSessionEvent(4, 1, 4580);
  EXPECT_TRUE(Shows(u"The host took you out of the game."));
  Frames(4);
  EXPECT_TRUE(Shows(u"The host took you out of the game.")) << "waits for the OK";
  CloseMessage();
  Frames(6);
  EXPECT_EQ(F::CurrentKind(), SR::kNetworkGameKind);
}

// The settings dialog sends only what changed, in its order.
TEST_F(StagingRoomTest, TheSettingsDialogSendsWhatChangedInItsOrder) {
  GameSetup& setup = GameSetup::Instance();
  setup.gameType = 1;
  setup.fateAcquisition = 1;
  setup.startingResources = 1;
  setup.timeLimitMinutes = -1;
  auto open = [&] {
    F::ClearMessages();
    F::currentKind = F::previousKind = -1;
    UIManager::ClearScreenStack();
    F::GoTo(GS::kKind);
    GS* dialog = GS::Instance();
    if (dialog) Frames(1);
    gSent.clear();
    return dialog;
  };
  GS* dialog = open();
  ASSERT_NE(dialog, nullptr);
  dialog->Apply();
  EXPECT_TRUE(gSent.empty()) << "no change";
  dialog = open();
  auto* levels = dynamic_cast<UITextList*>(dialog->GetControlById(GS::kLevels));
  ASSERT_NE(levels, nullptr);
  ASSERT_EQ(levels->ItemCount(), 2u);
  const int32_t other = LevelList::LineOfLevel(*levels, LevelList::IndexOfPath(Z_String("Other.ksv")));
  ASSERT_GE(other, 0);
  levels->SetSelection(other);
  dialog->Apply();
  EXPECT_EQ(Kinds(), std::vector<uint16_t>{kMap});
  // Everything changed: the eight kinds in the dialog's order.
  dialog = open();
  auto drop = [&](int32_t id) { return dynamic_cast<UIDropDownList*>(dialog->GetControlById(id)); };
  auto check = [&](int32_t id) { return dynamic_cast<UICheckBox*>(dialog->GetControlById(id)); };
  Choose(dialog, drop(GS::kGameType), 3);
  EXPECT_EQ(drop(GS::kTimeLimit)->FirstSelected(), 0) << "a timed game proposes 10 minutes";
  EXPECT_FALSE(drop(GS::kTimeLimit)->disabled);
  drop(GS::kResources)->SetSelection(2);
  drop(GS::kFate)->SetSelection(0);
  check(GS::kAllies)->checked = !setup.options[GameSetup::kAlliesNearby];
  check(GS::kAllowHandicap)->checked = !setup.options[GameSetup::kAllowHandicap];
  check(GS::kTournament)->checked = true;
  levels = dynamic_cast<UITextList*>(dialog->GetControlById(GS::kLevels));
  levels->SetSelection(LevelList::LineOfLevel(*levels, LevelList::IndexOfPath(Z_String("Other.ksv"))));
  dialog->Apply();
  EXPECT_EQ(Kinds(), (std::vector<uint16_t>{kTimeLimit, kStartingResources, kTournament, kGameType, kFateAcquisition,
                                            kAlliesNearby, kHandicapAllowed, kMap}));
  EXPECT_EQ(int16_t(gSent[0].Word(2)), 10);
  // Tournament locks fate and resources at their middle entry.
  dialog = open();
  check(GS::kTournament)->checked = true;
  dialog->OnControlEvent(kEventCheckBoxOn, check(GS::kTournament), 0);
  for (int32_t id : {GS::kFate, GS::kResources}) {
    EXPECT_EQ(drop(id)->FirstSelected(), 1);
    EXPECT_TRUE(drop(id)->disabled);
  }
  // A timed setup without a limit opens on the first line.
  setup.gameType = 3;
  setup.timeLimitMinutes = -1;
  dialog = open();
  EXPECT_EQ(drop(GS::kTimeLimit)->FirstSelected(), 0);
  setup.timeLimitMinutes = 40;
  dialog = open();
  EXPECT_EQ(drop(GS::kTimeLimit)->FirstSelected(), 3);
}

}  // namespace staging_room_test
