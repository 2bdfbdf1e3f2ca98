/*
 * Runs small script bodies against a test interface and checks how registrations are packed, when
 * events fire and how the list behaves while it is walked. RunAsScript runs a body as the Setup
 * call, the body registers events through Host() with its handle, and UpdateEvents then tests the
 * records against g_gameTime and calls the event function. Handlers write to g_log, which the
 * tests read back. Time stands still unless a test moves it.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>

#include "script/ScriptArgumentPacker.h"
#include "script/ScriptEventDispatch.h"
#include "script/ScriptEventRecord.h"
#include "script/ScriptHostTable.h"
#include "tests/script/ScriptRecordWords.h"
#include "tests/script/ScriptTestWorld.h"

namespace script_test {
namespace {

using InterfaceTest = ScriptWorld;

// The record's length is in bytes, so a quarter of it is the number of words.
std::vector<uint32_t> WordsOf(const ScriptEventRecord& r) {
  return std::vector<uint32_t>(r.words.get(), r.words.get() + r.length / 4);
}

// Runs fn as the Setup call of a fresh interface with the given handle.
void (*g_body)(uint32_t handle) = nullptr;
// The setup lambda captures nothing, so the body reaches it through g_body. Calling this again on
// the same interface replaces the setup function but keeps the events already registered.
void RunAsScript(BattleScriptInterface& iface, void (*body)(uint32_t)) {
  g_body = body;
  iface.SetSetupFunction([](ScriptInterfaceRef* ref) { g_body(ref->handle); });
  ASSERT_TRUE(iface.CallSetup());
}

// Logs the type and the first two words. For a game timer these are its id and fire time, as in
// 0:7,12500.
void Recorder(ScriptInterfaceRef*, uint32_t type, uint32_t a, uint32_t b) {
  Log(std::to_string(type) + ":" + std::to_string(a) + "," + std::to_string(b));
}

TEST_F(InterfaceTest, RegistrationsPackTheirWords) {
  struct Case {
    const char* what;
    void (*body)(uint32_t);
    uint32_t type;
    std::vector<uint32_t> words;
  };
  // Times are stored as absolute milliseconds: at game time 10000, 2.5 seconds becomes 10000 +
  // 2500 = 12500. The bodies capture nothing, so they convert to plain function pointers.
  const Case cases[] = {
      {"game timer: id and fire time", [](uint32_t h) { Host().RegisterCountdownGameTimer(h, 7, 2.5f); }, 0,
       {7, 12500}},
      {"system timer on game time", [](uint32_t h) { Host().RegisterCountdownSystemTimer(h, 1, 0.25f); }, 1,
       {1, 10250}},
      {"negative seconds are no time", [](uint32_t h) { Host().RegisterCountdownGameTimer(h, 2, -4.0f); },
       0, {2, 10000}},
      {"a fire time past the clock's range saturates",
       [](uint32_t h) { Host().RegisterCountdownGameTimer(h, 3, 5.0e9f); }, 0, {3, 0xFFFFFFFFu}},
      {"unit in sight packs a constant 1", [](uint32_t h) { Host().RegisterUnitInLOS(h, 44, 1); }, 25, {44, 1, 1}},
      {"a float by its bits", [](uint32_t h) { Host().RegisterUnitHealthBelowPercentage(h, 9, 0.5f); }, 9,
       {9, Bits(0.5f)}},
      {"units on a side: type before operator",
       [](uint32_t h) { Host().RegisterNumUnitsOnSide(h, 1, 5, 77, 4, -1); }, 43, {1, 5, 77, 0xFFFFFFFFu, 4}},
      {"no arguments", [](uint32_t h) { Host().RegisterNextKeyEvent(h); }, 63, {}},
  };
  // Must be set before the bodies run, because the fire time is worked out when the timer is
  // registered.
  g_gameTime = 10000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh interface for each case keeps its event list to the single registration under test.
    TestInterface t(5);
    RunAsScript(t.iface, c.body);
    ASSERT_EQ(t.iface.EventCount(), 1u);
    const ScriptEventRecord* r = t.iface.EventAt(0);
    EXPECT_EQ(r->type, c.type);
    EXPECT_EQ(WordsOf(*r), c.words);
  }
}

TEST_F(InterfaceTest, GameTimerFiresOnTheFirstTickAtItsTime) {
  TestInterface t(5);
  t.iface.SetEventFunction(&Recorder);
  g_gameTime = 10000;
  RunAsScript(t.iface, [](uint32_t h) {
    Host().RegisterCountdownGameTimer(h, 7, 2.5f);
    // Twice the same condition: two records, two calls, in order.
    Host().RegisterCountdownGameTimer(h, 8, 2.5f);
  });
  // One millisecond early nothing fires; at 12500 exactly both do, so the time test includes
  // equality.
  g_gameTime = 12499;
  t.iface.UpdateEvents();
  EXPECT_TRUE(g_log.empty());
  g_gameTime = 12500;
  t.iface.UpdateEvents();
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "0:7,12500");
  EXPECT_EQ(g_log[1], "0:8,12500");
  // A fired record leaves the list, so a timer fires once.
  EXPECT_EQ(t.iface.EventCount(), 0u);
}

TEST_F(InterfaceTest, EventListOperations) {
  TestInterface t(5);
  t.iface.SetEventFunction(&Recorder);
  RunAsScript(t.iface, [](uint32_t h) {
    Host().RegisterUnitKilled(h, 1);
    Host().RegisterCountdownGameTimer(h, 1, 1.0f);
    Host().RegisterUnitKilled(h, 2);
    // The argument names the one type to keep. Of the three records the timer goes and the two of
    // type 5 stay.
    Host().ClearAllEvents(h, 5);
  });
  EXPECT_EQ(t.iface.EventCount(), 2u) << "ClearAllEvents(5) keeps the unit-killed registrations";
  // Valid types end below 108, so keeping type 108 keeps nothing.
  RunAsScript(t.iface, [](uint32_t h) { Host().ClearAllEvents(h, 108); });
  EXPECT_EQ(t.iface.EventCount(), 0u);

  // A disabled type is not tested until enabled again; paused events neither.
  RunAsScript(t.iface, [](uint32_t h) {
    // Zero seconds makes the timer due at once, so only the disabled type or the pause can hold it
    // back below.
    Host().RegisterCountdownGameTimer(h, 4, 0.0f);
    Host().EnableScriptEventType(h, 0, false);
  });
  t.iface.UpdateEvents();
  EXPECT_EQ(t.iface.EventCount(), 1u);
  // The manager's switch undoes what the script's host call set, so both act on the same state.
  // The events are paused before the next update to test the pause by itself.
  ScriptManager::EnableEventType(0, true);
  t.iface.PauseAllEvents();
  t.iface.UpdateEvents();
  EXPECT_EQ(t.iface.EventCount(), 1u);
  t.iface.UnpauseAllEvents();
  t.iface.UpdateEvents();
  EXPECT_EQ(t.iface.EventCount(), 0u);
}

// A handler that clears every event while the walk stands on its record.
void ClearingHandler(ScriptInterfaceRef* ref, uint32_t, uint32_t a, uint32_t) {
  Log("fired " + std::to_string(a));
  // Without this return, record 9 would register another record 9, which the same walk would reach
  // again without end.
  if (a == 9) return;
  // This removes the very record being handled, so the walk must not depend on that record after
  // the handler returns.
  Host().ClearAllEvents(ref->handle, 108);
  Host().RegisterCountdownGameTimer(ref->handle, 9, 0.0f);
}

TEST_F(InterfaceTest, HandlerClearingTheListDuringTheWalk) {
  TestInterface t(5);
  t.iface.SetEventFunction(&ClearingHandler);
  RunAsScript(t.iface, [](uint32_t h) {
    Host().RegisterCountdownGameTimer(h, 1, 0.0f);
    Host().RegisterCountdownGameTimer(h, 2, 0.0f);
  });
  t.iface.UpdateEvents();
  // The second record was cleared before the walk reached it; the record
  // registered by the handler is reached in the same walk.
  ASSERT_EQ(g_log.size(), 2u);
  EXPECT_EQ(g_log[0], "fired 1");
  EXPECT_EQ(g_log[1], "fired 9");
  EXPECT_EQ(t.iface.EventCount(), 0u);
}

TEST_F(InterfaceTest, ReadersAndBoundsCheckWhatTheyAreGiven) {
  TestInterface t(5);
  t.iface.Waypoints().push_back({1.0f, 2.0f, 3.0f});
  float x = 9, y = 9, z = 9;
  t.iface.GetWaypoint(0, x, y, z);
  EXPECT_EQ(y, 2.0f);
  // The variables still hold 1, 2, 3 from the call before, so the zeros must really be written.
  t.iface.GetWaypoint(1, x, y, z);
  EXPECT_EQ(x + y + z, 0.0f) << "past the list gives 0, 0, 0";
  t.iface.GetVector(0, x, y, z);
  EXPECT_EQ(x + y + z, 0.0f);

  ScriptArgumentPacker packer;
  for (uint32_t i = 0; i < ScriptArgumentPacker::kWordCapacity; ++i) ASSERT_TRUE(packer.Push(i));
  EXPECT_FALSE(packer.Push(1)) << "no push past 256 words";
  // 256 words of four bytes; the refused push added nothing.
  EXPECT_EQ(packer.WriteLength(), 1024u);

  // A record shorter than its type's words is dropped, never read past.
  ScriptEventRecord shortRecord;
  ScriptArgumentPacker& global = ScriptArgumentPacker::Global();
  // The global packer is shared, so words left from earlier packing must go before this record is
  // built.
  global.Reset();
  global.Push(7);
  shortRecord.Fill(0, global);
  // A game timer packs two words, and this record has one. True means the record is finished with,
  // even though no handler ran.
  EXPECT_TRUE(DispatchScriptEvent(nullptr, shortRecord, false));
  // Types of 108 and more are never tested.
  ScriptEventRecord beyond;
  global.Push(0);
  global.Push(0);
  beyond.Fill(108, global);
  // False leaves the record in place: an unknown type is neither fired nor dropped.
  EXPECT_FALSE(DispatchScriptEvent(nullptr, beyond, true));

  // The test interface runs scripts without being in the manager's list, so it has no index there.
  EXPECT_EQ(ScriptManager::ScriptAt(0), nullptr);
  EXPECT_EQ(ScriptManager::IndexOfScript(&t.iface), -1);
}

TEST_F(InterfaceTest, StatusIgnoredOnlyWhileTheSkipsCallIsPending) {
  TestInterface t(5);
  RunAsScript(t.iface, [](uint32_t h) { Host().SetScriptStatus(h, 3); });
  // While this is set, the call with status 4 has no effect and 3 remains.
  ScriptManager::SetSkipping(true, true);
  RunAsScript(t.iface, [](uint32_t h) { Host().SetScriptStatus(h, 4); });
  EXPECT_EQ(t.iface.GetScriptStatus(), 3);
  ScriptManager::SetSkipping(false, false);
  RunAsScript(t.iface, [](uint32_t h) { Host().SetScriptStatus(h, 5); });
  EXPECT_EQ(t.iface.GetScriptStatus(), 5);
  // Another script's handle finds nothing.
  RunAsScript(t.iface, [](uint32_t h) { Host().SetScriptStatus(h + 1, 6); });
  EXPECT_EQ(t.iface.GetScriptStatus(), 5);
}

TEST_F(InterfaceTest, CountdownAndOperators) {
  g_gameTime = 0;
  ScriptManager::StartCountdown(60000, u"Hold");
  g_gameTime = 20000;
  // The new length counts from now, not from the start: 20000 + 5000 ends at 25000.
  ScriptManager::SetCountdownLength(5000);
  EXPECT_EQ(ScriptManager::CountdownRemaining(), 5000u);
  g_gameTime = 25001;
  // One millisecond past the end gives 0, not a wrapped unsigned difference. Reading it does not
  // stop the countdown; the next tick does.
  EXPECT_EQ(ScriptManager::CountdownRemaining(), 0u);
  EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownRunning);
  TickAt(25002);
  EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownOff);
  EXPECT_TRUE(ScriptManager::CountdownText().empty());
  // A paused countdown is not killed; a length past the clock saturates.
  ScriptManager::StartCountdown(0xFFFFFFF0u, u"Long");
  ScriptManager::SetCountdownState(ScriptManager::kCountdownPaused);
  TickAt(0xFFFFFFFFu);
  EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownPaused);
  EXPECT_EQ(ScriptManager::CountdownRemaining(), 0u);

  struct Op {
    uint32_t op;
    bool less, equal, greater;  // current below, at, above the registered value
  };
  // From 0 to 4 the operators are equal, less, at most, greater and at least. Number 5 is no
  // operator and matches nothing.
  const Op ops[] = {{0, false, true, false}, {1, true, false, false}, {2, true, true, false},
                    {3, false, false, true}, {4, false, true, true},  {5, false, false, false}};
  for (const Op& o : ops) {
    // The registered value comes first and the current one last, so operator 1 with 10 and 9 asks
    // whether 9 is below 10.
    EXPECT_EQ(CompareWithOperator(10u, o.op, 9u), o.less) << o.op;
    EXPECT_EQ(CompareWithOperator(10u, o.op, 10u), o.equal) << o.op;
    EXPECT_EQ(CompareWithOperator(10u, o.op, 11u), o.greater) << o.op;
  }
  // NaN does not equal even itself, so the equality operator gives false.
  EXPECT_FALSE(CompareWithOperator(std::nanf(""), 0, std::nanf("")));
}

}  // namespace
}  // namespace script_test
