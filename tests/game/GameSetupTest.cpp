/*
 * Checks the game setup's checksum, slot queries and file-name test, then how the setup trades
 * data with a network listing and the command line. The checksum tests build the expected record
 * by hand in Bytes and compare CRCs, so a change in field order, width or slot selection shows up
 * as a mismatch. Those tests and the slot queries work on local setups. The session test works on
 * the shared GameSetup instance instead, so it resets that instance at the start and puts the
 * shared state back at the end.
 */
#include "game/GameSetup.h"

#include "game/CommandLine.h"
#include "game/CommandLineOptions.h"
#include "frontend/FrontEndFlow.h"
#include "game/GameSessionSide.h"
#include "net/GameListing.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace {

struct Bytes {
  std::vector<uint8_t> b;
  void U8(uint8_t v) { b.push_back(v); }
  void U16(uint16_t v) {
    U8(v & 0xFF);
    U8(v >> 8);
  }
  // Low half first, and U16 puts the low byte first, so the result is little-endian on any host:
  // 0x01020304 is appended as 04 03 02 01.
  void U32(uint32_t v) {
    U16(v & 0xFFFF);
    U16(v >> 16);
  }
  // The stored form of a text: byte 0, count of units with the terminator (0 when
  // empty), the units.
  void Text(const std::u16string& t) {
    U8(0);
    if (t.empty()) {
      U32(0);
      return;
    }
    // For "Hills.ksv" the count is 9 + 1 = 10, and the whole text takes 1 + 4 + 20 = 25 bytes.
    U32(static_cast<uint32_t>(t.size() + 1));
    for (char16_t c : t) U16(c);
    U16(0);
  }
  uint32_t Crc() const { return static_cast<uint32_t>(crc32(0L, b.data(), static_cast<uInt>(b.size()))); }
};

// Leaves kind, ready and defaultByte alone; tests that depend on those set them themselves.
void Occupy(GameSetup::Slot& s, const char16_t* name, int32_t colour, uint32_t team, uint32_t side, uint32_t level) {
  s.occupied = 1;
  s.name = name;
  s.colour = colour;
  s.team = team;
  s.side = side;
  s.handicap = level;
}

}  // namespace

TEST(GameSetup, ChecksumIsCrc32OfTheRecordInItsByteOrder) {
  GameSetup setup;
  setup.clockSetting = 5;
  // Four different bytes, so a swapped byte order cannot give the same record.
  setup.slotCount = 0x01020304;
  setup.gameType = 2;
  setup.timeLimitOn = 1;
  setup.timeLimitMinutes = 10;
  setup.startingResources = 2;
  setup.fateAcquisition = 0;
  setup.options[4] = 7;
  setup.mapPath = u"Hills.ksv";
  Occupy(setup.slots[0], u"Bob", 1, 0, 1, 3);
  Occupy(setup.slots[3], u"AI Player", 0, 2, 2, 0);
  setup.slots[3].defaultByte = 9;

  Bytes want;
  want.U32(5);
  want.U32(0x01020304);
  want.U32(2);
  want.U8(1);
  want.U16(10);
  want.U32(2);
  want.U32(0);
  want.U8(7);
  want.Text(u"Hills.ksv");
  // Slot 0 is followed directly by slot 3: the free slots between them add no bytes, not even a
  // marker.
  for (auto [defaultByte, colour, team, side, level, name] :
       {std::tuple<uint8_t, int32_t, uint32_t, uint32_t, uint32_t, std::u16string>{0, 1, 0, 1, 3, u"Bob"},
        {9, 0, 2, 2, 0, u"AI Player"}}) {
    want.U8(defaultByte);
    want.U32(static_cast<uint32_t>(colour));
    want.U32(team);
    want.U32(side);
    want.U32(level);
    want.Text(name);
  }
  EXPECT_EQ(setup.ComputeChecksum(), want.Crc());

  // An empty map path is stored as its 5-byte empty form.
  GameSetup empty;
  empty.mapPath.Clear();
  Bytes e;
  // Apart from the path, these are the values a new setup starts with, including 0xFFFF for the
  // time limit's minutes. No slot is occupied, so the record ends after the path: 24 bytes of
  // fields and 5 of text.
  e.U32(4);
  e.U32(0);
  e.U32(1);
  e.U8(0);
  e.U16(0xFFFF);
  e.U32(1);
  e.U32(1);
  e.U8(0);
  e.Text(u"");
  EXPECT_EQ(empty.ComputeChecksum(), e.Crc());
}

TEST(GameSetup, ChecksumIgnoresSlotsEightAndNineAndFreeSlots) {
  GameSetup a;
  Occupy(a.slots[0], u"One", 1, 0, 1, 0);
  uint32_t base = a.ComputeChecksum();
  Occupy(a.slots[8], u"Eight", 3, 1, 1, 0);
  Occupy(a.slots[9], u"Nine", 4, 1, 1, 0);
  // Changed without setting occupied, so the new name and colour must not reach the checksum.
  a.slots[5].name = u"free";
  a.slots[5].colour = 6;
  EXPECT_EQ(a.ComputeChecksum(), base);
  // The counter-check: the same kind of change in an occupied slot below eight does alter the
  // checksum.
  a.slots[0].colour = 2;
  EXPECT_NE(a.ComputeChecksum(), base);
}

TEST(GameSetup, SlotQueries) {
  GameSetup s;
  EXPECT_FALSE(s.AreColoursUnique());  // fewer than two occupied
  Occupy(s.slots[0], u"a", -1, 0, 1, 0);
  Occupy(s.slots[1], u"b", -1, 0, 1, 0);
  EXPECT_FALSE(s.AreColoursUnique());  // two colours of -1 are the same colour
  s.slots[1].colour = 3;
  EXPECT_TRUE(s.AreColoursUnique());
  EXPECT_FALSE(s.HasTwoTeams());  // every slot in team 0
  s.slots[0].team = 1;
  s.slots[1].team = 2;
  EXPECT_TRUE(s.HasTwoTeams());
  EXPECT_FALSE(s.SlotHasTeamMate(0));
  s.slots[1].team = 1;
  EXPECT_TRUE(s.SlotHasTeamMate(0));
  // Kinds 1 and 3 both count as taken; the other slots keep their initial kind and do not.
  s.slots[1].kind = 1;
  s.slots[0].kind = 3;
  EXPECT_EQ(s.CountTakenSlots(), 2);
  s.slots[4].team = 10;
  EXPECT_TRUE(s.IsObserverSlot(4));
  // IsColourTaken looks at this byte, whereas AreColoursUnique above compared the occupied slots
  // without it.
  s.slots[1].ready = 1;
  EXPECT_TRUE(s.IsColourTaken(3));
  EXPECT_FALSE(s.IsColourTaken(-1));  // slot 0 lacks the colour-test byte
}

TEST(GameSetup, PathsFromTheSetupAreBareFileNames) {
  // Dots inside a name are fine. What is refused is the empty name, a name that is just "." or
  // "..", and one holding a slash of either kind or a drive colon.
  for (const char16_t* ok : {u"Hills.ksv", u"a b.ksv", u"x..y"}) EXPECT_TRUE(GameSetup::IsBareFileName(Z_String(ok)));
  for (const char16_t* bad : {u"", u"..", u".", u"..\\x.ksv", u"Levels/x.ksv", u"/etc/passwd", u"C:x.ksv"})
    EXPECT_FALSE(GameSetup::IsBareFileName(Z_String(bad)));
}

// The session's view of the setup: the listing a host publishes (none without
// an occupied slot), a host's listing applied before the game starts, and the
// address "ConnectIP" names (the default game port).
TEST(GameSessionSide, TheListingComesFromTheSetupAndGoesBackIntoIt) {
  GameSetup& setup = GameSetup::Instance();
  setup.Reset();
  setup.slotCount = 4;
  GameSessionSide& side = GameSessionSide::Instance();
  GameListing g;
  EXPECT_FALSE(side.FillListing(g));
  setup.slots[0].kind = 3;
  setup.slots[1].kind = 1;
  setup.slots[2].kind = 2;
  // With slotCount 4 only slots 0 to 3 are looked at: three of them have a kind set here, giving 3
  // offered, and two of those count as occupied.
  setup.slots[5].kind = 3;  // past the slot count
  setup.mapPath = u"Demo.ksv";
  setup.secondName = u"Room";
  // Published as an unsigned 16-bit value, so -1 becomes 65535.
  setup.timeLimitMinutes = -1;
  ASSERT_TRUE(side.FillListing(g));
  EXPECT_EQ(g.occupiedSlots, 2u);
  EXPECT_EQ(g.offeredSlots, 3u);
  EXPECT_EQ(g.timeLimit, 65535u);
  EXPECT_EQ(g.mapName, u"Demo.ksv");
  EXPECT_EQ(g.gameName, u"Room");

  g.mapName = u"Hills.ksv";
  g.timeLimit = 30;
  g.gameSpeed = 7;
  side.ApplyListing(g);
  EXPECT_TRUE(setup.mapPath.Equals(Z_String(u"Hills.ksv")));
  EXPECT_EQ(setup.timeLimitMinutes, 30);
  EXPECT_EQ(setup.clockSetting, 7u);
  // A nonzero start turn makes ApplyListing leave the setup alone, so the speed stays 7 although
  // the listing now says 2.
  setup.startTurn = 5;  // a game under way keeps its setup
  g.gameSpeed = 2;
  side.ApplyListing(g);
  EXPECT_EQ(setup.clockSetting, 7u);
  setup.Reset();

  // The order matters: the first pass leaves a valid address in the setup, so the second also
  // shows that unreadable text clears it instead of keeping the old one.
  for (const char* text : {"10.0.0.1", "not an address"}) {
    const char* argv[] = {"vorns", "-ConnectIP", text};
    ProgramCommandLine().Set(3, argv);
    ReadCommandLineOptions();
    Z_NetAddress want;
    const bool valid = Z_NetAddress::FromString(want, Z_NetAddress::kTypeUdp, u"10.0.0.1", 7175);
    if (text[0] == '1') {
      EXPECT_TRUE(valid && Z_NetAddress::Equals(setup.hostAddress, want));
    } else {
      EXPECT_EQ(setup.hostAddress.type, Z_NetAddress::kTypeNone);
    }
  }
  // The command line, the host address and the two front-end flags are shared by the whole
  // program, so they are put back for the tests that follow.
  setup.hostAddress = Z_NetAddress();
  const char* none[] = {"vorns"};
  ProgramCommandLine().Set(1, none);
  FrontEndFlow::commandLineGame = FrontEndFlow::commandLineJoin = 0;
}
