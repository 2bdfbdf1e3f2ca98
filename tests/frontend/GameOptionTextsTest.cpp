// The game options' words from the network game screen's texts, the key
// names, and the local-network listings that reach the network game list.
#include "frontend/GameOptionTexts.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/Z_TextTable.h"
#include "frontend/LanGameListing.h"
#include "frontend/LanGameSink.h"
#include "frontend/ScreenManager.h"
#include "net/GameListing.h"
#include "tests/frontend/FrontEndFixture.h"
#include "tools/kit/KitFrontEndTexts.h"
#include "tools/kit/KitScreen.h"
#include "tools/kit/TextTableWriter.h"

namespace {

// Narrows a text so that it compares with the plain literals in the tables below.
std::string OptionText(const Z_String& s) { return s.GetNarrow(); }

class GameOptionTextsTest : public FrontEndFixture {
 protected:
  // Swaps the text archive under a fixture that is already set up. The base class comes first,
  // because the cache it leaves is replaced here.
  void SetUp() override {
    FrontEndFixture::SetUp();
    // The demo's menu, network and key-name tables in place of the menu table alone.
    kit::QvxWriter text;
    while (text.Count() < kit::kDemoMenuTextTable) text.AddAbsent();
    // A table's number is its place in the archive, so absent entries pad up to it. Entries can
    // only be appended, which requires the menu, network and key-name numbers to be in ascending
    // order.
    text.Add(u"", u"Menu.txt", kit::BuildDemoMenuTexts(), true);
    while (text.Count() < kit::kDemoNetworkTextTable) text.AddAbsent();
    text.Add(u"", u"Network.txt", kit::BuildTextTable(kit::DemoNetworkTexts()), true);
    while (text.Count() < kit::kDemoKeyNameTextTable) text.AddAbsent();
    text.Add(u"", u"KeyNames.txt", kit::BuildTextTable(kit::DemoKeyNameTexts()), true);
    texts_ = std::make_unique<KitArchiveFile>(text);
    // The old cache has to go before a new one is opened on this archive's handle.
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    // Numbers count from 0, so the cache needs one place more than the highest number used.
    Z_TextTable::InitCache(kit::kDemoKeyNameTextTable + 1, texts_->Handle());
    ScreenManager::RegisterScreens();
  }
  void TearDown() override {
    // Shutdown gives back the key-name table while the cache still exists. The archive goes last,
    // since the cache was opened on its handle.
    GameOptionTexts::Shutdown();
    FrontEndFixture::TearDown();
    texts_.reset();
  }
  std::unique_ptr<KitArchiveFile> texts_;
};

TEST_F(GameOptionTextsTest, LookupsMapValuesAndGiveNothingOutsideTheirTables) {
  struct Case {
    // Four lookups share this signature, so one loop can run them by pointer.
    Z_String (*lookup)(int32_t);
    int32_t value;
    const char* text;
  } cases[] = {
      {&GameOptionTexts::GameTypeText, 0, "Conquest"},      {&GameOptionTexts::GameTypeText, 4, "Siege"},
      {&GameOptionTexts::GameTypeText, 5, ""},              {&GameOptionTexts::GameTypeText, -1, ""},
      {&GameOptionTexts::PlayerCountText, 0, "No Players"}, {&GameOptionTexts::PlayerCountText, 8, "8 Players"},
      {&GameOptionTexts::PlayerCountText, 9, ""},           {&GameOptionTexts::LevelOptionText, 0, "Low"},
      {&GameOptionTexts::LevelOptionText, 1, "Normal"},     {&GameOptionTexts::LevelOptionText, 2, "High"},
      {&GameOptionTexts::LevelOptionText, 3, ""},           {&GameOptionTexts::YesNoText, 0, "No"},
      {&GameOptionTexts::YesNoText, 1, "Yes"},              {&GameOptionTexts::YesNoText, 2, ""},
      {&GameOptionTexts::YesNoText, -1, ""},
  };
  // A value outside a table gives an empty text, not a neighbouring word: player counts run from 0
  // to 8, so 9 is empty. YesNoText takes exactly 0 and 1; 2 does not count as yes.
  for (const Case& c : cases) EXPECT_EQ(OptionText(c.lookup(c.value)), c.text) << c.text << " " << c.value;
  EXPECT_EQ(GameOptionTexts::PlayerCountTextId(1), 9180);
  // The id lookup answers -1 where the text lookup for the same value gives an empty string.
  EXPECT_EQ(GameOptionTexts::GameTypeTextId(5), -1);
  // Read once: the screen's table may go, the words stay.
  ScreenManager::ReleaseAll();
  // Type 1 was not asked for before the release, so the earlier lookups must have read the whole
  // set of words, not just the ones wanted.
  EXPECT_EQ(OptionText(GameOptionTexts::GameTypeText(1)), "Skirmish");
}

TEST_F(GameOptionTextsTest, KeyNamesAreKeptUntilShutdown) {
  const Z_TextTable* keys = GameOptionTexts::KeyNameTexts();
  ASSERT_NE(keys, nullptr);
  // The second call returns the kept table without taking another use, so the count stays at 1 and
  // a single Shutdown frees it.
  EXPECT_EQ(GameOptionTexts::KeyNameTexts(), keys);
  EXPECT_EQ(Z_TextTable::UseCount(kit::kDemoKeyNameTextTable), 1u);
  Z_String name;
  ASSERT_TRUE(Z_TextTable::GetText(keys, 0x1E, name));
  EXPECT_EQ(OptionText(name), "A");
  // Ids are not limited to one byte: 304 has a name as well.
  ASSERT_TRUE(Z_TextTable::GetText(keys, 304, name));
  EXPECT_EQ(OptionText(name), "Ctrl");
  // From here keys must not be used. TearDown calls Shutdown once more, so a second call has to be
  // harmless.
  GameOptionTexts::Shutdown();
  EXPECT_EQ(Z_TextTable::UseCount(kit::kDemoKeyNameTextTable), 0u);
}

// Copies each record it is given, so the tests can count what got through and read its fields
// afterwards.
struct RecordingLanSink : LanGameSink {
  void OnLanGame(const LanGameRecord& game) override { games.push_back(game); }
  std::vector<LanGameRecord> games;
};

// A listing that passes: on the local network, with 2 of 4 slots taken. The cases below start from
// it and spoil one thing at a time. The protocol is left at the listing's own default.
GameListing OpenLanGame() {
  GameListing g;
  g.localNetwork = 1;
  g.gameName = u"Evening";
  g.mapName = u"Demo4.ksv";
  g.gameType = 2;
  g.startingResources = 2;
  g.fateAcquisition = 0;
  // The flags go 1, 0, 1, so a field read one place off shows up in the record.
  g.alliesNearby = 1;
  g.handicapAllowed = 0;
  g.tournament = 1;
  g.timeLimit = 45;
  g.gameSpeed = 4;
  g.passwordRequired = 1;
  g.occupiedSlots = 2;
  g.offeredSlots = 4;
  return g;
}

TEST(LanGameListingTest, OnlyOpenGamesOfThisProtocolReachTheList) {
  Z_NetAddress sender;
  ASSERT_TRUE(Z_NetAddress::FromString(sender, Z_NetAddress::kTypeUdp, u"127.0.0.1", 7175));
  struct Case {
    const char* what;
    // A plain function pointer is enough, as the changes capture nothing.
    void (*change)(GameListing&);
    bool listed;
  } cases[] = {
      {"open", [](GameListing&) {}, true},
      {"another protocol", [](GameListing& g) { g.protocol = u"1010012"; }, false},
      {"a shorter protocol", [](GameListing& g) { g.protocol = u"101001"; }, false},
      {"a longer protocol", [](GameListing& g) { g.protocol = u"10100110"; }, false},
      {"full", [](GameListing& g) { g.occupiedSlots = 4; }, false},
      {"over-full", [](GameListing& g) { g.occupiedSlots = 5; }, false},
      {"one slot left", [](GameListing& g) { g.occupiedSlots = 3; }, true},
      {"not joinable", [](GameListing& g) { g.localNetwork = 0; }, false},
      {"no slots", [](GameListing& g) { g.occupiedSlots = 0, g.offeredSlots = 0; }, false},
  };
  for (const Case& c : cases) {
    GameListing g = OpenLanGame();
    c.change(g);
    // A new sink for each case, so its size is 0 or 1 for this listing alone.
    RecordingLanSink sink;
    // The slots must be strictly fewer than offered: 3 of 4 is listed, 4 of 4 and 5 of 4 are not,
    // and 0 of 0 fails by the same rule. The protocol has to match as a whole, so neither a
    // shorter nor a longer one gets by.
    EXPECT_EQ(LanGameListing::OnGameListed(g.Build(), sender, &sink), c.listed) << c.what;
    EXPECT_EQ(sink.games.size(), c.listed ? 1u : 0u) << c.what;
  }
  // A field missing: nothing.
  RecordingLanSink sink;
  std::u16string cut = OpenLanGame().Build();
  // Cuts off the last field and keeps the separator before it. With | as the separator, "a|b|c|"
  // has 6 characters; searching back from 4 skips the closing one and finds 3, and 4 characters
  // remain: "a|b|".
  cut.resize(cut.rfind(GameListing::kSeparator, cut.size() - 2) + 1);
  EXPECT_FALSE(LanGameListing::OnGameListed(cut, sender, &sink));
  EXPECT_FALSE(LanGameListing::OnGameListed(u"", sender, &sink));
  // A good listing without a sink counts as not listed.
  EXPECT_FALSE(LanGameListing::OnGameListed(OpenLanGame().Build(), sender, nullptr));
  EXPECT_TRUE(sink.games.empty());

  // The sink is still empty after the three refusals, so the one record is this listing's.
  ASSERT_TRUE(LanGameListing::OnGameListed(OpenLanGame().Build(), sender, &sink));
  ASSERT_EQ(sink.games.size(), 1u);
  const LanGameRecord& r = sink.games[0];
  EXPECT_EQ(r.gameName, u"Evening");
  // Names change on the way: the map name arrives as the level path, and occupied and offered
  // slots as players and maxPlayers.
  EXPECT_EQ(r.levelPath, u"Demo4.ksv");
  EXPECT_EQ(r.players, 2u);
  EXPECT_EQ(r.maxPlayers, 4u);
  EXPECT_EQ(r.reserved, 0u);
  uint32_t ip = 0;
  uint16_t port = 0;
  // The host is the address the listing came from, with its port, so a player can join there.
  ASSERT_TRUE(Z_NetAddress::GetIPv4(r.host, ip, port));
  EXPECT_EQ(port, 7175);
  uint32_t senderIp = 0;
  uint16_t senderPort = 0;
  Z_NetAddress::GetIPv4(sender, senderIp, senderPort);
  EXPECT_EQ(ip, senderIp);
  EXPECT_EQ(r.alliesNearby, 1u);
  EXPECT_EQ(r.allowHandicap, 0u);
  EXPECT_EQ(r.tournament, 1u);
  EXPECT_EQ(r.gameType, 2u);
  EXPECT_EQ(r.startingResources, 2u);
  EXPECT_EQ(r.fateAcquisition, 0u);
  EXPECT_EQ(r.passwordRequired, 1u);
  EXPECT_EQ(r.timeLimit, 45u);
}

}  // namespace
