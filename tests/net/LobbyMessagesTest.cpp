#include "net/LobbyMessages.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace lobby;

namespace {

std::vector<uint8_t> Units(uint16_t kind, const std::u16string& text, bool terminated) {
  std::vector<uint8_t> b{uint8_t(kind), uint8_t(kind >> 8)};
  for (char16_t c : text) b.insert(b.end(), {uint8_t(c), uint8_t(c >> 8)});
  if (terminated) b.insert(b.end(), {0, 0});
  return b;
}

std::u16string ReadChat(const std::vector<uint8_t>& m) {
  Reader r(m.data(), uint32_t(m.size()));
  uint16_t kind = 0;
  r.U16(kind);
  return r.Text(kChatUnits);
}

}  // namespace

// Texts end at their 0 unit or at the message's end, and are cut to the
// field's size less the terminator, however long the message.
TEST(LobbyMessagesTest, TextsEndAtTheirTerminatorOrTheMessageAndAreCutToTheirField) {
  const std::u16string long150(150, u'x');
  EXPECT_EQ(ReadChat(WriteText(kChatAll, long150, kChatUnits)), std::u16string(99, u'x'));
  EXPECT_EQ(ReadChat(Units(kChatAll, long150, false)), std::u16string(99, u'x'));
  EXPECT_EQ(ReadChat(Units(kChatAll, u"hi", false)), u"hi");
  EXPECT_EQ(ReadChat(Units(kChatAll, u"", true)), u"");
  // An odd last byte is no unit.
  std::vector<uint8_t> odd = Units(kChatAll, u"ab", false);
  odd.push_back(u'c');
  EXPECT_EQ(ReadChat(odd), u"ab");
  // The written text is cut to the field and always terminated.
  EXPECT_EQ(WriteText(kChatAll, long150, kChatUnits).size(), 2u + 2u * 100u);
}

// The minimum lengths: short messages and kinds that are never read are refused.
TEST(LobbyMessagesTest, EveryKindHasItsMinimumAndUnreadKindsHaveNone) {
  struct Case {
    uint32_t kind;
    int32_t minimum;
  } cases[] = {{0, 4},   {2, 2},   {9, 5},   {11, 14}, {14, 5},  {17, 7},  {21, 10}, {27, -1}, {28, -1},
               {29, -1}, {36, 25}, {37, -1}, {39, 8},  {40, 21}, {41, 9},  {42, 6},  {43, 108}, {44, -1},
               {0xFFFF, -1}};
  for (const Case& c : cases) EXPECT_EQ(MinimumLength(c.kind), c.minimum) << c.kind;
  // The writers' messages are never shorter than their kind's minimum.
  EXPECT_GE(int32_t(WriteStart(10, 1).size()), MinimumLength(kStart));
  EXPECT_GE(int32_t(WriteSetupCheck(1, 0, 2).size()), MinimumLength(kSetupCheck));
  EXPECT_GE(int32_t(WriteSlotDescription(SlotDescription{}).size()), MinimumLength(kSlotDescription));
  EXPECT_GE(int32_t(WriteComputerPlayer(ComputerPlayer{}).size()), MinimumLength(kComputerPlayer));
  EXPECT_GE(int32_t(WriteMap(0, 0, u"").size()), MinimumLength(kMap));
}

// The whole setup is 108 bytes with the map name in 40 units, and reads back
// field for field; a short one or another kind is refused.
TEST(LobbyMessagesTest, TheWholeSetupIs108BytesAndRoundTrips) {
  WholeSetup s;
  s.gameSpeed = 6;
  s.gameType = 3;
  s.slotCount = 4;
  s.fateAcquisition = 2;
  s.startingResources = 1;
  s.timeLimit = -1;
  s.tournament = 1;
  s.optionA = 7;
  s.alliesNearby = 1;
  s.optionB = 9;
  s.handicapAllowed = 1;
  s.mapCrc = 0xDEADBEEF;
  s.mapSize = 123456;
  s.mapName = std::u16string(45, u'm');
  const std::vector<uint8_t> bytes = WriteWholeSetup(s);
  ASSERT_EQ(bytes.size(), kWholeSetupSize);
  EXPECT_EQ(bytes[106], 0);
  EXPECT_EQ(bytes[107], 0);
  WholeSetup r;
  ASSERT_TRUE(ReadWholeSetup(bytes.data(), uint32_t(bytes.size()), r));
  EXPECT_EQ(r.gameSpeed, 6);
  EXPECT_EQ(r.gameType, 3);
  EXPECT_EQ(r.slotCount, 4);
  EXPECT_EQ(r.fateAcquisition, 2);
  EXPECT_EQ(r.startingResources, 1);
  EXPECT_EQ(r.timeLimit, -1);
  EXPECT_EQ(r.tournament, 1);
  EXPECT_EQ(r.optionA, 7);
  EXPECT_EQ(r.alliesNearby, 1);
  EXPECT_EQ(r.optionB, 9);
  EXPECT_EQ(r.handicapAllowed, 1);
  EXPECT_EQ(r.mapCrc, 0xDEADBEEFu);
  EXPECT_EQ(r.mapSize, 123456u);
  EXPECT_EQ(r.mapName, std::u16string(39, u'm'));
  EXPECT_FALSE(ReadWholeSetup(bytes.data(), kWholeSetupSize - 1, r));
  std::vector<uint8_t> other = bytes;
  other[0] = kMap;
  EXPECT_FALSE(ReadWholeSetup(other.data(), uint32_t(other.size()), r));
}

// Join information: the fixed fields and the name as a stored text whose
// count must fit the bytes that follow.
TEST(LobbyMessagesTest, JoinInformationRoundTripsAndABadCountIsRefused) {
  JoinInfo in;
  in.ready = 1;
  in.colour = -1;
  in.team = 10;
  in.handicap = 4;
  in.side = 2;
  in.name = u"Ilsa";
  std::vector<uint8_t> bytes = WriteJoinInfo(in);
  ASSERT_EQ(bytes.size(), 4u + 4 + 6 + 5 + 2 * 5);
  JoinInfo out;
  ASSERT_TRUE(ReadJoinInfo(bytes.data(), uint32_t(bytes.size()), out));
  EXPECT_EQ(out.ready, 1u);
  EXPECT_EQ(out.colour, -1);
  EXPECT_EQ(out.team, 10);
  EXPECT_EQ(out.handicap, 4);
  EXPECT_EQ(out.side, 2);
  EXPECT_EQ(out.name, u"Ilsa");
  in.name.clear();
  const std::vector<uint8_t> empty = WriteJoinInfo(in);
  ASSERT_TRUE(ReadJoinInfo(empty.data(), uint32_t(empty.size()), out));
  EXPECT_EQ(out.name, u"");
  // A count past the bytes there, a narrow flag and a cut record fail.
  std::vector<uint8_t> bad = bytes;
  bad[15] = 0xFF;
  EXPECT_FALSE(ReadJoinInfo(bad.data(), uint32_t(bad.size()), out));
  bad = bytes;
  bad[14] = 1;
  EXPECT_FALSE(ReadJoinInfo(bad.data(), uint32_t(bad.size()), out));
  EXPECT_FALSE(ReadJoinInfo(bytes.data(), 13, out));
}

// Slot descriptions and computer players read back; cut before their text they fail.
TEST(LobbyMessagesTest, SlotDescriptionsAndComputerPlayersRoundTrip) {
  SlotDescription d;
  d.slot = 3;
  d.team = 2;
  d.colour = 0xFFFF;
  d.handicap = 1;
  d.ready = 1;
  d.type = 3;
  d.side = 2;
  d.randomSide = 1;
  d.groupMovement = 1;
  d.name = std::u16string(50, u'n');
  std::vector<uint8_t> b = WriteSlotDescription(d);
  SlotDescription rd;
  ASSERT_TRUE(ReadSlotDescription(b.data(), uint32_t(b.size()), rd));
  EXPECT_EQ(rd.slot, 3);
  EXPECT_EQ(rd.colour, 0xFFFF);
  EXPECT_EQ(rd.type, 3);
  EXPECT_EQ(rd.side, 2);
  EXPECT_EQ(rd.groupMovement, 1u);
  EXPECT_EQ(rd.name, std::u16string(39, u'n'));
  EXPECT_FALSE(ReadSlotDescription(b.data(), 20, rd));

  ComputerPlayer c;
  c.slot = 5;
  c.profile = 2;
  c.values[3] = 77;
  c.flag = 1;
  c.name = u"Grim";
  b = WriteComputerPlayer(c);
  ComputerPlayer rc;
  ASSERT_TRUE(ReadComputerPlayer(b.data(), uint32_t(b.size()), rc));
  EXPECT_EQ(rc.slot, 5);
  EXPECT_EQ(rc.profile, 2);
  EXPECT_EQ(rc.values[3], 77u);
  EXPECT_EQ(rc.flag, 1);
  EXPECT_EQ(rc.name, u"Grim");
  EXPECT_FALSE(ReadComputerPlayer(b.data(), 24, rc));
}
