/*
 * Runs script calls under a game clock the tests set themselves and checks which calls the
 * scheduler runs, suspends, queues or drops. A callback logs its start and end; one that waits is
 * suspended on its own worker until a tick finds its time reached, and events raised while a
 * handler is suspended queue behind it. Each test raises calls, moves the clock with TickAt and
 * compares the text from Joined(), which also empties the log, so a comparison covers only what
 * happened since the last one. Waits are given in seconds, the clock in milliseconds.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/CrashSignals.h"
#include "script/ScriptHostTable.h"
#include "tests/script/ScriptTestWorld.h"

namespace script_test {
namespace {

using SchedulerTest = ScriptWorld;

// The callbacks reach the exports through this table.
const ScriptHostTable& H() { return ScriptExports::Table(); }

// Serves as the Skip callback and also as the harmless body of the nested call that Handler tries
// in case 4.
void SkipCallback(ScriptInterfaceRef*) { Log("skip"); }

// Event handlers of the test: what they do is named by the event's first value.
// 0 returns at once; 1 waits 2 s of game time; 2 waits 30 s; 3 waits 1 s in a
// loop that never ends; 4 waits and then calls into its own script again.
void Handler(ScriptInterfaceRef* ref, uint32_t type, uint32_t a, uint32_t b) {
  // Both values are logged: a names the behaviour, b tells apart events with the same behaviour.
  Log("event " + std::to_string(a) + "." + std::to_string(b) + " start");
  switch (a) {
    case 1: H().WaitGameTime(ref->handle, 2.0f); break;
    case 2: H().WaitGameTime(ref->handle, 30.0f); break;
    case 3:
      // The loop has no exit, so control never falls into case 4.
      for (;;) H().WaitGameTime(ref->handle, 1.0f);
    case 4:
      // Waiting first means the nested call is made by a resumed handler, during a tick, and not
      // by the first run. RunCall must answer false there.
      H().WaitGameTime(ref->handle, 1.0f);
      Log(ScriptScheduler::RunCall(&SkipCallback, ScriptScheduler::CurrentInterface()) ? "nested ran"
                                                                                        : "nested refused");
      break;
    default: break;
  }
  (void)type;
  Log("event " + std::to_string(a) + "." + std::to_string(b) + " end");
}

void WaitingSetup(ScriptInterfaceRef* ref) {
  Log("setup start");
  H().WaitGameTime(ref->handle, 5.0f);
  Log("setup end");
}

// The wait is here to show that Abort cannot be suspended: both lines must appear without any
// tick.
void WaitingAbort(ScriptInterfaceRef* ref) {
  Log("abort start");
  H().WaitGameTime(ref->handle, 5.0f);
  Log("abort end");
}

// Every line is followed by "; ", the last one too, so expected texts end that way. Tests also
// call it just to throw away what was logged so far.
std::string Joined() {
  std::string all;
  for (const std::string& line : g_log) all += line + "; ";
  g_log.clear();
  return all;
}

TEST_F(SchedulerTest, HandlersThatNeverWaitShareOneWorker) {
  TestInterface t(1);
  t.iface.SetEventFunction(&Handler);
  // None of the three handlers waits, so each gives its worker back before the next call, and a
  // single stack serves them all.
  for (uint32_t i = 0; i < 3; ++i) EXPECT_TRUE(t.iface.CallEvent(0, 0, i));
  EXPECT_EQ(Joined(), "event 0.0 start; event 0.0 end; event 0.1 start; event 0.1 end; event 0.2 start; event 0.2 end; ");
  EXPECT_EQ(ScriptScheduler::IdleCount(), 1u);
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  EXPECT_EQ(ScriptScheduler::StacksMade(), 1u);
}

TEST_F(SchedulerTest, WaitsQueueAndResumeInOrder) {
  struct Step {
    const char* what;
    uint32_t time;
    const char* log;  // what the step printed
  };
  TestInterface a(1), b(2);
  a.iface.SetEventFunction(&Handler);
  a.iface.SetSetupFunction(&WaitingSetup);
  b.iface.SetEventFunction(&Handler);
  // Setup waits 5 s and holds back nothing; a's handler waits 2 s; the three
  // calls raised meanwhile queue and arrive one per tick once no handler is
  // suspended at the start of a tick, never on the tick the waiting one ends.
  EXPECT_TRUE(a.iface.CallSetup());
  EXPECT_TRUE(a.iface.CallEvent(0, 1, 0));
  EXPECT_TRUE(b.iface.CallEvent(0, 0, 1));
  EXPECT_TRUE(a.iface.CallEvent(0, 0, 2));
  EXPECT_TRUE(b.iface.CallEvent(0, 0, 3));
  EXPECT_EQ(Joined(), "setup start; event 1.0 start; ");
  // CallEvent also answers true for an event that is only queued, so the counts show what really
  // happened: three queued, with setup and event 1.0 suspended.
  EXPECT_EQ(ScriptScheduler::QueuedCount(), 3u);
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 2u);
  // The 2 s wait began at time 0, so 1999 is the last millisecond at which nothing may happen.
  // Afterwards each tick delivers one queued event, in the order raised, whichever script it
  // belongs to.
  const Step steps[] = {
      {"before the wait ends", 1999, ""},
      {"the handler ends, the queue waits", 2000, "event 1.0 end; "},
      {"first queued", 2050, "event 0.1 start; event 0.1 end; "},
      {"second queued", 2100, "event 0.2 start; event 0.2 end; "},
      {"third queued", 2150, "event 0.3 start; event 0.3 end; "},
      {"setup resumes", 5000, "setup end; "},
  };
  for (const Step& step : steps) {
    TickAt(step.time);
    EXPECT_EQ(Joined(), step.log) << step.what;
  }
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  EXPECT_EQ(ScriptScheduler::QueuedCount(), 0u);
}

TEST_F(SchedulerTest, TwoScriptsWaitOnTheirOwnWorkers) {
  TestInterface a(1), b(2);
  a.iface.SetSetupFunction(&WaitingSetup);
  b.iface.SetEventFunction(&Handler);
  // A start other than 0 shows that a wait ends at its start plus its length: 1000 + 5000 = 6000
  // for setup, 1000 + 2000 = 3000 for the handler. The one started later ends first.
  g_gameTime = 1000;
  a.iface.CallSetup();  // until 6000
  b.iface.CallEvent(0, 1, 0);  // until 3000
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 2u);
  EXPECT_EQ(ScriptScheduler::StacksMade(), 2u);
  Joined();
  TickAt(3000);
  EXPECT_EQ(Joined(), "event 1.0 end; ");
  TickAt(6000);
  EXPECT_EQ(Joined(), "setup end; ");
  EXPECT_EQ(ScriptScheduler::IdleCount(), 2u);
}

TEST_F(SchedulerTest, AbortKillsSuspendedCallsAndCannotWait) {
  TestInterface a(1), other(2);
  a.iface.SetSetupFunction(&WaitingSetup);
  a.iface.SetEventFunction(&Handler);
  a.iface.SetAbortFunction(&WaitingAbort);
  other.iface.SetEventFunction(&Handler);
  a.iface.CallSetup();
  // Waits 30 s, so it is surely still suspended when Abort comes and holds the next three events
  // in the queue.
  a.iface.CallEvent(0, 2, 0);
  other.iface.CallEvent(0, 0, 9);  // queued behind a's handler
  other.iface.CallEvent(0, 0, 8);
  a.iface.CallEvent(0, 0, 7);  // queued for a: dropped with it
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 2u);
  Joined();
  EXPECT_TRUE(a.iface.CallAbort());
  // Both waits dropped without running on; Abort's own wait returned at once.
  EXPECT_EQ(Joined(), "abort start; abort end; ");
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  EXPECT_EQ(ScriptScheduler::IdleCount(), 1u);
  // Three events were queued and two remain: Abort removes those of its own script and leaves the
  // other script's in order.
  EXPECT_EQ(ScriptScheduler::QueuedCount(), 2u);
  // Three ticks for two events: the last would deliver event 0.7 if it were still queued.
  TickAt(10);
  TickAt(20);
  TickAt(30);
  EXPECT_EQ(Joined(), "event 0.9 start; event 0.9 end; event 0.8 start; event 0.8 end; ");
}

TEST_F(SchedulerTest, SaveAndLoadCannotWaitAndGiveTheirResult) {
  TestInterface a(1);
  a.iface.SetSaveFunction([](ScriptInterfaceRef* ref, uint32_t) {
    Log("save start");
    // Must return at once, as the caller needs the result: both lines are logged before CallSave
    // comes back, without a tick.
    H().WaitGameTime(ref->handle, 5.0f);
    Log("save end");
    return true;
  });
  a.iface.SetLoadFunction([](ScriptInterfaceRef*, uint32_t) { return false; });
  EXPECT_TRUE(a.iface.CallSave(0));
  EXPECT_EQ(Joined(), "save start; save end; ");
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  // Load's false comes back to the caller unchanged.
  EXPECT_FALSE(a.iface.CallLoad(0));
}

TEST_F(SchedulerTest, ResetDropsSuspendedWorkersAtOnce) {
  TestInterface a(1);
  a.iface.SetEventFunction(&Handler);
  a.iface.CallEvent(0, 1, 0);
  Joined();
  ScriptScheduler::Reset();
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u);
  // The next hand-over starts a fresh call; the dropped one never resumes.
  a.iface.CallEvent(0, 0, 1);
  // The dropped handler's wait would have ended at 2000, so a tick at 5000 would print "event 1.0
  // end" if it had survived.
  TickAt(5000);
  EXPECT_EQ(Joined(), "event 0.1 start; event 0.1 end; ");
}

TEST_F(SchedulerTest, CallsFromInsideAScriptAndFromOtherThreadsAreRefused) {
  TestInterface a(1);
  a.iface.SetEventFunction(&Handler);
  a.iface.CallEvent(0, 4, 0);
  Joined();
  TickAt(1000);
  EXPECT_EQ(Joined(), "nested refused; event 4.0 end; ");
  // Starts as true so that only an actual refusal can make it false. The join comes before the
  // check, so the value is complete when read.
  bool offThread = true;
  std::thread([&] { offThread = ScriptScheduler::RunEvent(&Handler, &a.iface, 0, 0, 0); }).join();
  EXPECT_FALSE(offThread);
  // Outside a call the exports do nothing.
  H().RegisterUnitKilled(a.iface.Handle(), 5);
  EXPECT_EQ(a.iface.EventCount(), 0u);
}

TEST_F(SchedulerTest, SkipCutsTheHandlersWaitsShort) {
  struct Case {
    const char* what;
    uint32_t handler;  // the event's first value: what the handler does
    bool gameOver;
    const char* log;
    bool stillSuspended;
  };
  const Case cases[] = {
      {"a 30 s wait ends at once, Skip follows", 2, false, "event 2.0 end; skip; ", false},
      {"a handler waiting in a loop stops the skip after its step limit", 3, false, "", true},
      {"after the end of the game the skip stops at once", 2, true, "", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Two of the cases leave their handler suspended, so each case starts from an empty scheduler.
    ScriptScheduler::Reset();
    ScriptManager::SetGameOver(false);
    TestInterface a(1);
    a.iface.SetEventFunction(&Handler);
    a.iface.SetSkipFunction(&SkipCallback);
    a.iface.CallEvent(0, c.handler, 0);
    Joined();
    ScriptManager::SetGameOver(c.gameOver);
    // No tick is made here: RunSkip itself resumes the handler. It answers true even when the
    // handler is not finished, as long as one was suspended.
    EXPECT_TRUE(ScriptScheduler::RunSkip());
    EXPECT_EQ(Joined(), c.log);
    EXPECT_EQ(ScriptScheduler::IsEventCallSuspended(), c.stillSuspended);
    // Every way out clears the skip and turns speech and subtitles on.
    EXPECT_FALSE(ScriptManager::IsSkipping());
    EXPECT_FALSE(ScriptManager::CallSkipFlag());
    EXPECT_EQ(g_speechOff + g_subtitlesOff, 0);
    // Drops a handler that the case left suspended before its interface goes out of scope.
    a.iface.CallAbort();
  }
  // Cleared first, so the refusal below comes from having nothing suspended and not from the ended
  // game.
  ScriptManager::SetGameOver(false);
  EXPECT_FALSE(ScriptScheduler::RunSkip()) << "nothing suspended: nothing to skip";
}

TEST_F(SchedulerTest, SkippingFlagResumesAWaitOnTheNextTick) {
  TestInterface a(1);
  a.iface.SetEventFunction(&Handler);
  a.iface.CallEvent(0, 2, 0);
  Joined();
  ScriptManager::SetSkipping(true, false);
  // The 30 s wait has barely begun at 10 ms, so only the skipping flag can end it. The same tick
  // clears the flag again.
  TickAt(10);
  EXPECT_EQ(Joined(), "event 2.0 end; ");
  EXPECT_FALSE(ScriptManager::IsSkipping());
}

TEST_F(SchedulerTest, PausedOrEndedTickDoesNothing) {
  TestInterface a(1);
  a.iface.SetEventFunction(&Handler);
  a.iface.CallEvent(0, 1, 0);
  Joined();
  ScriptScheduler::SetPaused(true);
  // Well past the handler's end at 2000, so only the pause, and then the ended game, can hold it
  // back. Once both are lifted the next tick finishes it.
  g_gameTime = 5000;
  EXPECT_FALSE(ScriptScheduler::Tick());
  ScriptScheduler::SetPaused(false);
  ScriptManager::SetGameOver(true);
  EXPECT_FALSE(ScriptScheduler::Tick());
  EXPECT_EQ(Joined(), "");
  ScriptManager::SetGameOver(false);
  EXPECT_TRUE(ScriptScheduler::Tick());
  EXPECT_EQ(Joined(), "event 1.0 end; ");
}

// Uses up the stack on purpose. The volatile array keeps 512 bytes in each frame, and the write
// after the call keeps the recursion from becoming a loop. The depth limit would take about 2 TB
// of frames, so the stack runs out long before.
void Recurse(uint32_t depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth < 0xFFFFFFFFu) Recurse(depth + 1);
  frame[1] = frame[0];
}

// Ignores the time so that the test knows the file name. snprintf returns the length it needed,
// here 25, so a capacity of 25 or less would cut the name and is answered with false.
bool g_reportPath(const platform::CivilTime&, char* out, size_t capacity) {
  const char* path = "script-overflow.crash.txt";
  if (std::snprintf(out, capacity, "%s", path) >= static_cast<int>(capacity)) return false;
  return true;
}

TEST_F(SchedulerTest, StackOverflowWritesACrashReport) {
  // A report left by an earlier run would make the check below pass without a new one.
  std::remove("script-overflow.crash.txt");
  // The block runs in a child process, which must die by SIGSEGV even though the crash handler has
  // run. If the overflow went unnoticed, _Exit(0) would end the child normally and fail the test.
  // The parent then looks for the report the child wrote.
  EXPECT_EXIT(
      {
        platform::SetCrashReportHelper("/bin/true");
        platform::InstallCrashSignals(&g_reportPath);
        TestInterface a(1);
        a.iface.SetSetupFunction([](ScriptInterfaceRef*) { Recurse(0); });
        a.iface.CallSetup();
        std::_Exit(0);
      },
      ::testing::KilledBySignal(SIGSEGV), "");
  std::FILE* report = std::fopen("script-overflow.crash.txt", "r");
  ASSERT_NE(report, nullptr) << "no crash report";
  std::fclose(report);
  std::remove("script-overflow.crash.txt");
}

}  // namespace
}  // namespace script_test
