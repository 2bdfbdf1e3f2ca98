/*
 * Calls the command builders and compares the bytes they append to the shared turn buffer, and the
 * packets that leave when a turn ends. A builder writes one record of opcode, fields and, for
 * some, a unit set; where the command has a modifier, it is worked out from the keys held, the
 * profile and the one-shot requests, which that command uses up. Commands that would have no
 * effect write nothing, and a record that does not fit ends the turn first. Turn buffer, profile,
 * cursor mode and requests are static, so tests empty or reset them before they compare.
 */
#include "net/GameCommands.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "control/GameMouse.h"
#include "control/KeyActions.h"
#include "control/KeyBindings.h"
#include "foundation/Z_BitArray.h"
#include "foundation/Z_Quaternion.h"
#include "foundation/Z_Vector.h"
#include "tests/net/GameCommandTestSupport.h"

using namespace cmdtest;

namespace {

// Runs one local player in mode 0 and collects the packets of ended turns in sent.
class GameCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { StartSession(0, 1, &sent); }
  void TearDown() override {
    // The cursor mode is static and not part of the session, so StopSession would leave a
    // targeting mode behind for the next test.
    GameMouse::ResetMode();
    StopSession();
  }
  // The session holds a pointer to this member; StopSession removes the hook before the fixture is
  // destroyed.
  SentPackets sent;
};

// Returns one static set that each call fills anew, so a result is valid only until the next call.
// It relies on Allocate to clear the old bits: after the set of 33 bits with bit 0 on, a set of 3
// bits with bit 1 on must give the word 2.
Z_BitArray& SetOf(uint32_t bits, std::initializer_list<uint32_t> on) {
  static Z_BitArray set;
  set.Allocate(bits);
  for (uint32_t i : on) set.Set(i, true);
  return set;
}

// The modifier with the defaults (command switch off: flag A on, flag B off).
constexpr uint8_t kA = 0x03, kQ = 0x0C, kB = 0x30;

TEST_F(GameCommandsTest, EveryBuilderWritesItsRecordByteForByte) {
  const Z_Quaternion q{0.5f, 0.25f, -0.25f, 1.0f};
  const Z_Vector v{1.5f, 2.5f, 3.5f, 1.0f};
  // The build step is a function because the commands must be issued one by one in the loop. That
  // also delays SetOf until its turn; sets made while the table is built would all be the same
  // object.
  struct Case {
    std::string name;
    std::function<void()> build;
    std::vector<uint8_t> bytes;
  };
  // A set is written as word count, bit count and words. 33 bits with 0 and 32 on give 2, 33, 1,
  // 1, since bit 32 is the lowest bit of the second word; 3 bits with bit 1 on give 1, 3, 2. The
  // modifier takes 16 bits in the record although its flags fit in a byte. Opcode 9 gets the top
  // bit when its first flag is true, hence 0x8009. The zero runs in 20 and 41 are fields these
  // builders leave at zero, and must keep their length.
  const Case cases[] = {
      {"0 select unit", [] { GameCommands::AddSelectUnitCommand(0x11); }, Bytes().U16(0).U32(0x11).Get()},
      {"1 select units", [] { GameCommands::AddSelectUnitsCommand(3, 77, SetOf(33, {0, 32})); },
       Bytes().U16(1).U16(3).U32(77).U32(2).U32(33).U32(1).U32(1).Get()},
      {"2 deselect unit", [] { GameCommands::AddDeselectUnitCommand(0x12); }, Bytes().U16(2).U32(0x12).Get()},
      {"3 deselect all", [] { GameCommands::AddDeselectAllUnitsCommand(); }, Bytes().U16(3).Get()},
      {"4 select building", [] { GameCommands::AddSelectBuildingCommand(0x13); }, Bytes().U16(4).U32(0x13).Get()},
      {"5 deselect building", [] { GameCommands::AddDeselectBuildingCommand(); }, Bytes().U16(5).Get()},
      {"6 select object", [] { GameCommands::AddSelectObjectCommand(0x14); }, Bytes().U16(6).U32(0x14).Get()},
      {"7 deselect object", [] { GameCommands::AddDeselectObjectCommand(); }, Bytes().U16(7).Get()},
      {"8 destroy building", [] { GameCommands::AddDestroyBuildingCommand(true, 0x15); },
       Bytes().U16(8).U8(1).U32(0x15).Get()},
      {"9 construct", [&] { GameCommands::AddConstructBuildingCommand(0, true, 12, 10.0f, 20.0f, q); },
       Bytes().U16(0x8009).U16(kA).U16(12).F32(10).F32(20).F32(0.5f).F32(0.25f).F32(-0.25f).F32(1).Get()},
      {"10 garrison", [] { GameCommands::AddGarrisonCommand(0, 0x16); }, Bytes().U16(10).U16(kA).U32(0x16).Get()},
      {"11 ungarrison", [] { GameCommands::AddUngarrisonUnitCommand(false, 0x17, 0xFFFFFFFF); },
       Bytes().U16(11).U16(0).U32(0x17).U32(0xFFFFFFFF).Get()},
      {"12 produce", [] { GameCommands::AddProduceCommand(5, 2, 0x18); }, Bytes().U16(12).U16(5).U16(2).U32(0x18).Get()},
      {"13 cancel production", [] { GameCommands::AddCancelProductionCommand(3, 0x19); },
       Bytes().U16(13).U16(3).U32(0x19).Get()},
      {"15 guard object", [] { GameCommands::AddGuardObjectCommand(0, 0x00200005); },
       Bytes().U16(15).U16(kA).U32(0x00200005).U32(1).Get()},
      {"16 guard location", [] { GameCommands::AddGuardLocationCommand(0, 1, 2, 3); },
       Bytes().U16(16).U16(kA).F32(1).F32(2).F32(3).Get()},
      {"17 stand ground", [] { GameCommands::AddStandGroundCommand(0x0C); }, Bytes().U16(17).U16(0x0C).Get()},
      {"18 attack position", [] { GameCommands::AddAttackPositionCommand(0, 1, 2, 3); },
       Bytes().U16(18).U16(kA).F32(1).F32(2).F32(3).Get()},
      {"19 patrol", [] { GameCommands::AddPatrolCommand(0, 4, 5); }, Bytes().U16(19).U16(kA).F32(4).F32(5).Get()},
      {"20 direct move", [&] { GameCommands::AddDirectMoveCommand(0x0C, v); },
       Bytes().U16(20).U16(0x0C).Zeros(12).F32(1.5f).F32(2.5f).F32(3.5f).F32(1).Get()},
      {"25 set group", [] { GameCommands::AddSetControlGroupCommand(4); }, Bytes().U16(25).U16(4).Get()},
      {"26 add to group", [] { GameCommands::AddAddToControlGroupCommand(4); }, Bytes().U16(26).U16(4).Get()},
      {"28 select group", [] { GameCommands::AddSelectControlGroupCommand(4); }, Bytes().U16(28).U16(4).Get()},
      {"31 purchase gear", [] { GameCommands::AddPurchaseBattleGearCommand(6, 0x7FFF, 2); },
       Bytes().U16(31).U16(6).U16(0x7FFF).U32(2).Get()},
      {"33 rally on building", [] { GameCommands::AddRallyPointOnBuildingCommand(0, 1, 2, 3, 0x1A); },
       Bytes().U16(33).U16(kA).F32(1).F32(2).F32(3).U32(0x1A).Get()},
      {"34 set rally point", [] { GameCommands::AddSetRallyPointCommand(0, 0x1B, 0x1C); },
       Bytes().U16(34).U16(kA).U32(0x1B).U32(0x1C).Get()},
      {"35 move", [] { GameCommands::AddMoveToPositionCommand(0, 1, 2, 3); },
       Bytes().U16(35).U16(kA).F32(1).F32(2).F32(3).U8(0).U8(0).Get()},
      {"36 unit target", [] { GameCommands::AddUnitTargetCommand(0, 7, 8, 0x1D); },
       Bytes().U16(36).U16(kA).F32(7).F32(8).U32(0).U32(0x1D).Get()},
      {"37 building target", [] { GameCommands::AddBuildingTargetCommand(0, 10, 1, 2, 3, 0x1E); },
       Bytes().U16(37).U16(kA).U16(0).U16(10).F32(1).F32(2).F32(3).U32(0x1E).Get()},
      {"38 object target", [] { GameCommands::AddObjectTargetCommand(0, 1, 2, 3, 0x1F); },
       Bytes().U16(38).U16(kA).F32(1).F32(2).F32(3).U32(0x1F).Get()},
      {"40 group shout", [] { GameCommands::AddGroupShoutCommand(2); }, Bytes().U16(40).U16(2).Get()},
      {"41 global spell", [&] { GameCommands::AddCastGlobalSpellCommand(2, 9, 0x20, v); },
       Bytes().U16(41).U16(2).U16(9).U32(0x20).Zeros(6).F32(1.5f).F32(2.5f).F32(3.5f).F32(1).Get()},
      {"46 ally alert", [] { GameCommands::AddAllyAlertCommand(3); }, Bytes().U16(46).U16(3).Get()},
      {"47 signal 5", [] { GameCommands::AddAllyMinimapSignal5Command(1, 2); }, Bytes().U16(47).F32(1).F32(2).Get()},
      {"48 signal 6", [] { GameCommands::AddAllyMinimapSignal6Command(1, 2); }, Bytes().U16(48).F32(1).F32(2).Get()},
      {"49 gear activate", [] { GameCommands::AddBattleGearActivateCommand(1, 9, 0, 4, 0x21, SetOf(3, {1})); },
       Bytes().U16(49).U16(1).U32(9).U16(kA).U16(4).U32(0x21).U32(1).U32(3).U32(2).Get()},
      {"50 gear on unit", [] { GameCommands::AddBattleGearOnUnitCommand(1, 0, 4, 0x21, 9, 0x22, SetOf(3, {1})); },
       Bytes().U16(50).U16(1).U16(kA).U16(4).U32(0x21).U32(9).U32(0x22).U32(1).U32(3).U32(2).Get()},
      {"51 gear on building",
       [] { GameCommands::AddBattleGearOnBuildingCommand(1, 9, 0x21, 0, 4, 0x23, SetOf(3, {1})); },
       Bytes().U16(51).U16(1).U32(9).U32(0x21).U16(kA).U16(4).U32(0x23).U32(1).U32(3).U32(2).Get()},
      {"52 gear on object", [] { GameCommands::AddBattleGearOnObjectCommand(1, 9, 0, 4, 0x24, SetOf(3, {1})); },
       Bytes().U16(52).U16(1).U32(9).U16(kA).U16(4).U32(0x24).U32(1).U32(3).U32(2).Get()},
      {"53 gear on location",
       [] { GameCommands::AddBattleGearOnLocationCommand(1, 9, 0x21, 0, 4, 1, 2, 3, SetOf(3, {1})); },
       Bytes().U16(53).U16(1).U32(9).U32(0x21).U16(kA).U16(4).F32(1).F32(2).F32(3).U32(1).U32(3).U32(2).Get()},
      {"55 object gear", [] { GameCommands::AddObjectGearOnLocationCommand(4, 1, 2, 3); },
       Bytes().U16(55).U16(0).U16(4).F32(1).F32(2).F32(3).Get()},
      {"59 gear deactivate", [] { GameCommands::AddBattleGearDeactivateCommand(1, 9, 0x0C, 4, SetOf(3, {1})); },
       Bytes().U16(59).U16(1).U32(9).U16(0x0C).U32(4).U32(1).U32(3).U32(2).Get()},
      {"60 object gear on", [] { GameCommands::AddActivateObjectGearCommand(0x25, true); }, Bytes().U16(60).U32(0x25).Get()},
      {"61 catapult", [] { GameCommands::AddCatapultFireCommand(true, 1, 2, 3); },
       Bytes().U16(61).U16(1).F32(1).F32(2).F32(3).Get()},
      {"62 building attacks unit", [] { GameCommands::AddBuildingAttackUnitCommand(0x26); }, Bytes().U16(62).U32(0x26).Get()},
      {"63 building attacks building", [] { GameCommands::AddBuildingAttackBuildingCommand(0x27); },
       Bytes().U16(63).U32(0x27).Get()},
      {"64 animation", [] { GameCommands::AddSelectionAnimationCommand(); }, Bytes().U16(64).Get()},
      {"65 attack unit", [] { GameCommands::AddAttackUnitCommand(0x0C, 0x28); }, Bytes().U16(65).U16(0x0C).U32(0x28).Get()},
      {"66 kill unit", [] { GameCommands::AddKillUnitCommand(0x29); }, Bytes().U16(66).U32(0x29).Get()},
      {"68 pause", [] { GameCommands::AddPauseCommand(2, true); }, Bytes().U16(68).U16(2).U8(1).Get()},
      {"69 order flag B", [] { GameCommands::AddSetOrderFlagBCommand(0x3F, 0xFFFFFFFF); },
       Bytes().U16(69).U16(0x0C).U32(0xFFFFFFFF).Get()},
      {"70 flag B preference", [] { GameCommands::AddSetFlagBPreferenceCommand(2, true); },
       Bytes().U16(70).U32(2).U8(1).Get()},
      {"71 group movement", [] { GameCommands::AddSetGroupMovementCommand(2, true); },
       Bytes().U16(71).U16(2).U16(1).Get()},
      {"73 cinematic skip", [] { GameCommands::AddSkipCinematicCommand(); }, Bytes().U16(73).Get()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Builders append, so without this the comparison would include the records of the cases
    // before.
    TurnBuffer::Instance().Empty();
    c.build();
    EXPECT_EQ(Used(), c.bytes);
    // The executor walks exactly what the builder wrote.
    EXPECT_EQ(GameCommandExecutor::RecordLength(c.bytes.data(), uint32_t(c.bytes.size())), int64_t(c.bytes.size()));
  }
}

TEST_F(GameCommandsTest, CommandsThatAreNotSentLeaveTheBufferEmpty) {
  // A move with zero in either of the first two coordinates is not sent. The two calls test one
  // coordinate each.
  GameCommands::AddMoveToPositionCommand(0, 0.0f, 5.0f, 1.0f);
  GameCommands::AddMoveToPositionCommand(0, 5.0f, 0.0f, 1.0f);
  // These two builders send just the switching on; false writes no record.
  GameCommands::AddActivateObjectGearCommand(0x25, false);
  GameCommands::AddPauseCommand(0, false);
  // One bit too many drops the whole command. The set is not cut down, which would order different
  // units than those asked for.
  GameCommands::AddSelectUnitsCommand(0, 1, SetOf(GameCommands::kMaxSetBits + 1, {0}));
  // Zero also means that no opcode was written before a builder gave up; a lone opcode would make
  // the receiver misread what follows.
  EXPECT_EQ(TurnBuffer::Instance().used, 0u);
}

TEST_F(GameCommandsTest, ASetOf33BitsIs16BytesAndAFullPoolSetFits) {
  GameCommands::AddSelectUnitsCommand(0, 1, SetOf(33, {}));
  // The fixed part of opcode 1 is 8 bytes: opcode, player and key. 33 bits take two words, so the
  // set is 4 + 4 + 8 = 16 bytes.
  EXPECT_EQ(TurnBuffer::Instance().used, 8u + 16u);
  TurnBuffer::Instance().Empty();
  // The longest fixed part used with a set, 28 bytes, together with the largest set: 32 words and
  // the header make 136, so 164 bytes have to fit in one turn.
  GameCommands::AddBattleGearOnLocationCommand(0, 1, 0, 0, 0, 1, 2, 3, SetOf(GameCommands::kMaxSetBits, {999}));
  EXPECT_EQ(TurnBuffer::Instance().used, 28u + 136u);
}

TEST_F(GameCommandsTest, MoveInATargetingCursorModeSendsTheModeAndResetsIt) {
  // Byte 16 of the move record is 1 for mode 2 and byte 17 is 1 for mode 3; for other moves both
  // are 0.
  for (int32_t mode : {2, 3}) {
    TurnBuffer::Instance().Empty();
    GameMouse::SetMode(mode);
    GameCommands::AddMoveToPositionCommand(0, 1, 2, 3);
    std::vector<uint8_t> r = Used();
    ASSERT_EQ(r.size(), 18u);
    EXPECT_EQ(r[16], mode == 2 ? 1 : 0);
    EXPECT_EQ(r[17], mode == 3 ? 1 : 0);
    // The command ends the targeting mode, so the next move is a plain one.
    EXPECT_EQ(GameMouse::Mode(), 0);
  }
}

TEST_F(GameCommandsTest, ModifierFlagsFromKeysPreferencesAndOneShotKeys) {
  // Each flag starts from a base and is inverted at most once. Flag A starts on when the command
  // switch is off and from its preference otherwise; flag B starts from its preference and
  // queueing from the profile's option. Held keys and a one-shot request for the same flag count
  // as one inversion, not two that cancel out.
  struct Case {
    const char* name;
    // Two bits for each flag: 0x01 and 0x02 for A, 0x04 and 0x08 for queueing, 0x10 and 0x20 for
    // B. Either bit of a pair is enough, and the result sets both bits of the pair.
    uint8_t keys;
    bool oneShotA, oneShotB, commandSwitch, prefA, prefB;
    uint8_t expected;
    bool queueOrders = false;  // the profile's order-queue option
  };
  // With all keys held and the defaults, A goes from on to off, queueing and B from off to on,
  // which gives 0x0C | 0x30 = 0x3C. The last two rows alone switch on the order-queue option.
  const Case cases[] = {
      {"defaults", 0, false, false, false, false, false, kA},
      {"switch off ignores flag-A preference", 0, false, false, false, true, false, kA},
      {"switch on takes the preference", 0, false, false, true, false, false, 0},
      {"switch on, preference on", 0, false, false, true, true, false, kA},
      {"flag-A keys invert", 0x01, false, false, false, false, false, 0},
      {"one-shot A inverts", 0, true, false, false, false, false, 0},
      {"keys and one-shot A invert once", 0x03, true, false, false, false, false, 0},
      {"queue keys", 0x04, false, false, false, false, false, kA | kQ},
      {"flag-B keys", 0x10, false, false, false, false, false, kA | kB},
      {"flag-B preference", 0, false, false, false, false, true, kA | kB},
      {"one-shot B inverts the preference", 0, false, true, false, false, true, kA},
      {"keys and one-shot B invert once", 0x20, false, true, false, false, false, kA | kB},
      {"every key", 0x3F, false, false, false, false, false, kQ | kB},
      {"order-queue option queues", 0, false, false, false, false, false, kA | kQ, true},
      {"queue keys invert the option", 0x08, false, false, false, false, false, kA, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Filled by position, so the order here must follow the order of the profile's fields.
    GameCommands::profile = {c.commandSwitch, c.prefA, c.prefB, c.queueOrders};
    GameCommands::ResetModifierState();
    // Set after the reset, so the request is pending when the modifier is first read.
    if (c.oneShotA) KeyBindings::Active().controlRequest = 1;
    if (c.oneShotB) KeyBindings::Active().altRequest = 1;
    // What the cursor shows beforehand is what the command will carry, and
    // looking leaves the one-shot keys for the command.
    EXPECT_EQ(GameCommands::PeekModifier(c.keys), c.expected);
    // Asked twice on purpose: had the first look used up a one-shot request, the second would give
    // a different value.
    EXPECT_EQ(GameCommands::PeekModifier(c.keys), c.expected);
    EXPECT_EQ(GameCommands::ComputeModifier(c.keys), c.expected);
    // Both one-shot keys are used up by the command.
    GameCommands::profile = {};
    GameCommands::ResetModifierState();
    // With defaults and no keys, a request for A left over would give 0 and one for B would give
    // 0x33, so 0x03 proves that both are gone.
    EXPECT_EQ(GameCommands::ComputeModifier(0), kA);
  }
}

TEST_F(GameCommandsTest, OneShotKeysLastForOneCommand) {
  KeyBindings::Active().controlRequest = 1;
  KeyBindings::Active().altRequest = 1;
  GameCommands::AddGarrisonCommand(0, 1);
  GameCommands::AddGarrisonCommand(0, 1);
  std::vector<uint8_t> r = Used();
  // A garrison record is 8 bytes, so the modifiers of the two commands are at bytes 2 and 10.
  ASSERT_EQ(r.size(), 16u);
  // The two requests turn A from on to off and B from off to on, which leaves 0x30.
  EXPECT_EQ(r[2], kB);
  EXPECT_EQ(r[10], kA);
}

// The Control request key latches the one request the builders read: it
// changes the next command's modifier byte and no other; the Alt request the
// same for flag B. A paused game takes no Control request.
TEST_F(GameCommandsTest, TheRequestKeysChangeExactlyTheNextCommand) {
  KeyActions::ControlRequest(0, true, 0, nullptr);
  EXPECT_EQ(KeyBindings::Active().controlRequest, 1);
  GameCommands::AddGarrisonCommand(0, 1);
  GameCommands::AddGarrisonCommand(0, 1);
  KeyActions::AltRequest(0, true, 0, nullptr);
  GameCommands::AddGarrisonCommand(0, 1);
  GameCommands::AddGarrisonCommand(0, 1);
  // The hook is static; it is removed again below, before the last command, so that later tests do
  // not run paused.
  KeyActions::hooks.paused = [] { return true; };
  KeyActions::ControlRequest(0, true, 0, nullptr);
  KeyActions::hooks.paused = nullptr;
  GameCommands::AddGarrisonCommand(0, 1);
  std::vector<uint8_t> r = Used();
  ASSERT_EQ(r.size(), 40u);
  // Five records of 8 bytes put the modifiers at 2, 10, 18, 26 and 34. The first has A inverted to
  // 0 and the third has B added; the last shows that the request made during the pause was not
  // kept.
  EXPECT_EQ(std::vector<uint8_t>({r[2], r[10], r[18], r[26], r[34]}), std::vector<uint8_t>({0, kA, kA | kB, kA, kA}));
  EXPECT_EQ(KeyBindings::Active().controlRequest, 0);
  EXPECT_EQ(KeyBindings::Active().altRequest, 0);
}

TEST_F(GameCommandsTest, FlagBOnlyCommandsKeepTheCallersOtherBits) {
  GameCommands::profile.flagB = true;
  // Follows the profile change, so the new preference is what the commands below start from.
  GameCommands::ResetModifierState();
  GameCommands::AddAttackUnitCommand(0x0F, 1);  // flag-A and queue bits as given, flag B from the preference
  GameCommands::AddAttackUnitCommand(0x30, 1);  // the keys invert flag B: off
  std::vector<uint8_t> r = Used();
  // The caller's 0x0F is kept and flag B is added from the preference, which gives 0x3F.
  EXPECT_EQ(r[2], 0x0F | kB);
  // The B keys switch the preference off. Flag A is on by default but the caller did not pass it,
  // so it is not added and the result is 0.
  EXPECT_EQ(r[10], 0x00);
}

TEST_F(GameCommandsTest, FlagBPreferenceTravelsAtBattleStartAndOnItsKey) {
  GameCommands::profile.flagB = true;
  GameCommands::BattleStart(0);
  GameCommands::ToggleFlagBPreference(0);
  // The key flips the preference first and then sends the new value, so the second record carries
  // 0.
  EXPECT_EQ(Used(), Bytes().U16(70).U32(0).U8(1).U16(70).U32(0).U8(0).Get());
  EXPECT_FALSE(GameCommands::profile.flagB);
}

TEST_F(GameCommandsTest, ARecordThatDoesNotFitSendsTheTurnFirst) {
  GameCommands::AddDestroyBuildingCommand(false, 1);
  for (int i = 0; i < 111; ++i) GameCommands::AddDeselectAllUnitsCommand();
  // One record of 7 bytes and 111 of 2 bytes make 229, and 20 bytes are left of 249. The construct
  // record needs 30, so it cannot join them.
  ASSERT_EQ(TurnBuffer::Instance().left, 20u);
  const uint32_t before = Z_Session::Instance().SentTurn();
  GameCommands::AddConstructBuildingCommand(0, false, 1, 1, 2, Z_Quaternion{});
  EXPECT_EQ(Z_Session::Instance().SentTurn(), before + 1);
  ASSERT_EQ(sent.packets.size(), 1u);
  // The records so far and the sync word; the new record opens the next turn.
  EXPECT_EQ(sent.packets[0].size(), 229u + 4u);
  // The last deselect-all starts at byte 227, in front of the sync word; finding it there shows
  // that the turn left with its records whole.
  EXPECT_EQ(sent.packets[0][227], 3);
  // Just the 30 bytes of the new record: it was not split over two turns or written twice.
  EXPECT_EQ(TurnBuffer::Instance().used, 30u);
  EXPECT_EQ(TurnBuffer::Instance().data[0], 9);
}

TEST_F(GameCommandsTest, AFullTurnStillFitsTheTransportMessage) {
  while (TurnBuffer::Instance().left >= 7) GameCommands::AddDestroyBuildingCommand(false, 1);
  // 35 records of 7 bytes fill 245 of the 249 bytes, and the 4 left are too few for another.
  uint32_t used = TurnBuffer::Instance().used;
  ASSERT_TRUE(MultiplayerSession::EndTurn());
  // One packet in total shows that filling the buffer did not already end a turn.
  ASSERT_EQ(sent.packets.size(), 1u);
  EXPECT_EQ(sent.packets[0].size(), used + 4);
  // 245 bytes of records and the sync word make 249. With 3 more bytes around the packet that is
  // 252, still within 256; a larger turn buffer has to keep to this limit.
  EXPECT_LE(sent.packets[0].size() + 3, 256u);
}

}  // namespace
