#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "script/ScriptSaveStream.h"
#include "script/ScriptScheduler.h"
#include "tests/script/ScriptTestWorld.h"

namespace script_test {
namespace {

using ManagerTest = ScriptWorld;

TEST_F(ManagerTest, LoadTable) {
  struct Case {
    const char* name;
    bool loads;
  };
  const Case cases[] = {
      {"Counter", true},         {"Counter.lvl", true},   {"COUNTER.TXT", true},    {"counter", true},
      {"Nope", false},           {"../Scripts/Counter", false}, {"Scripts\\Counter", false},
      {"/tmp/Counter", false},   {"..", false},           {"", false},
      {"NoBind", false},         {"OldTable", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ScriptManager::Load(c.name, false), c.loads) << c.name;
    EXPECT_EQ(ScriptManager::ScriptCount(), c.loads ? 1u : 0u) << c.name;
    ScriptManager::UnloadAll();
  }
}

TEST_F(ManagerTest, AReloadStartsFromFreshStatics) {
  for (int round = 0; round < 2; ++round) {
    ASSERT_TRUE(ScriptManager::Load("Counter", true));
    EXPECT_EQ(ScriptManager::ScriptAt(0)->GetScriptStatus(), 1) << "round " << round;
    ScriptManager::Reset();
    ScriptScheduler::Reset();
  }
}

TEST_F(ManagerTest, SetupAndEventScriptGetsNoOtherCalls) {
  ASSERT_TRUE(ScriptManager::Load("SetupEvent", true));
  BattleScriptInterface* s = ScriptManager::ScriptAt(0);
  EXPECT_EQ(s->EventCount(), 1u);
  EXPECT_EQ(s->GetSkipFunc(), nullptr);
  EXPECT_EQ(s->GetAbortFunc(), nullptr);
  Z_ByteWriter out;
  const uint32_t stream = ScriptSaveStream::OpenForWrite(out);
  EXPECT_FALSE(s->CallSave(stream)) << "no Save callback: saving fails";
  EXPECT_FALSE(s->CallLoad(stream));
  ScriptSaveStream::Close();
  EXPECT_EQ(out.Size(), 0u);
}

TEST_F(ManagerTest, LoadScriptInAHandlerReplacesEveryScript) {
  ASSERT_TRUE(ScriptManager::Load("SetupEvent", true));
  TickAt(1000);  // timer 1: registers timers 2 and 3
  EXPECT_EQ(ScriptManager::ScriptAt(0)->GetScriptStatus(), 10001);
  // Timer 2's handler asks for "Counter" and waits; the walk that delivered
  // it stands on the interface being replaced and must stop there.
  TickAt(2000);
  ASSERT_EQ(ScriptManager::ScriptCount(), 1u);
  EXPECT_EQ(ScriptManager::ScriptName(), "Counter");
  EXPECT_EQ(ScriptManager::ScriptAt(0)->GetScriptStatus(), 1) << "Counter's Setup ran";
  EXPECT_EQ(ScriptScheduler::SuspendedCount(), 0u) << "the old handler's wait was dropped";
  TickAt(9000);
  EXPECT_EQ(ScriptManager::ScriptAt(0)->GetScriptStatus(), 1);
}

TEST_F(ManagerTest, ABadPendingLoadIsDroppedBeforeAnythingUnloads) {
  ASSERT_TRUE(ScriptManager::Load("Counter", true));
  EXPECT_FALSE(ScriptManager::LoadReplacingAll("..\\Counter"));
  EXPECT_FALSE(ScriptManager::LoadReplacingAll("Missing"));
  EXPECT_EQ(ScriptManager::ScriptCount(), 1u);
  EXPECT_EQ(ScriptManager::ScriptAt(0)->GetScriptStatus(), 1);
}

// The demo mission keeps its delivery count through Save and Load: a fresh
// load without Setup, given the saved stream, goes on counting from it.
TEST_F(ManagerTest, TheDemoMissionSavesAndLoadsItsCount) {
  const char* binary = std::getenv("VORNS_BINARY_DIR");
  platform::SetBaseFolder(std::string(binary ? binary : ".") + "/demo/");
  ASSERT_TRUE(ScriptManager::Load("DemoMission", true));
  TickAt(2000);
  TickAt(4000);
  Z_ByteWriter out;
  ASSERT_TRUE(ScriptManager::ScriptAt(0)->CallSave(ScriptSaveStream::OpenForWrite(out)));
  ScriptSaveStream::Close();
  // The delivery count, then its group's id and losses (no group yet).
  EXPECT_EQ(out.Bytes(), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  ScriptManager::Reset();
  ASSERT_TRUE(ScriptManager::Load("DemoMission", false));
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(ScriptManager::ScriptAt(0)->CallLoad(ScriptSaveStream::OpenForRead(in)));
  ScriptSaveStream::Close();
  // A stream that ends early fails the load; a closed stream's handle finds nothing.
  Z_ByteReader empty(out.Data(), 0);
  EXPECT_FALSE(ScriptManager::ScriptAt(0)->CallLoad(ScriptSaveStream::OpenForRead(empty)));
  ScriptSaveStream::Close();
  EXPECT_FALSE(ScriptManager::ScriptAt(0)->CallSave(1));
  Z_ByteWriter again;
  ASSERT_TRUE(ScriptManager::ScriptAt(0)->CallSave(ScriptSaveStream::OpenForWrite(again)));
  ScriptSaveStream::Close();
  EXPECT_EQ(again.Bytes(), out.Bytes());
}

// The demo mission's whole state through SaveState and LoadState, loaded into
// a fresh load without Setup: its timers deliver at the game times they would
// have without the reload, and its count goes on.
TEST_F(ManagerTest, TheDemoMissionGoesOnAfterItsStateIsRestored) {
  const char* binary = std::getenv("VORNS_BINARY_DIR");
  platform::SetBaseFolder(std::string(binary ? binary : ".") + "/demo/");
  ASSERT_TRUE(ScriptManager::Load("DemoMission", true));
  TickAt(2000);
  TickAt(2900);
  Z_ByteWriter out;
  ASSERT_TRUE(ScriptManager::SaveState(out));
  ScriptManager::Reset();
  ScriptScheduler::Reset();
  ASSERT_TRUE(ScriptManager::Load("DemoMission", false));
  Z_ByteReader in(out.Data(), out.Size());
  ASSERT_TRUE(ScriptManager::LoadState(in, ScriptManager::kStateVersion));
  EXPECT_TRUE(in.AtEnd());
  g_log.clear();
  TickAt(3900);
  TickAt(4000);
  const std::vector<std::string> want = {"script print: DemoMission: delivery 2, timer due at 4000 ms"};
  std::vector<std::string> deliveries;
  for (const std::string& line : g_log)
    if (line.find("delivery") != std::string::npos) deliveries.push_back(line);
  EXPECT_EQ(deliveries, want);
}

TEST_F(ManagerTest, ResetRestoresTheBattleState) {
  ScriptManager::EnableEventType(5, false);
  ScriptManager::SetNextKey(true);
  ScriptManager::StartCountdown(1000, u"T");
  ASSERT_TRUE(ScriptManager::Load("Counter", true));
  ScriptManager::Reset();
  EXPECT_TRUE(ScriptManager::IsEventTypeEnabled(5));
  EXPECT_FALSE(ScriptManager::NextKey());
  EXPECT_EQ(ScriptManager::CountdownState(), 0u);
  EXPECT_EQ(ScriptManager::ScriptCount(), 0u);
  EXPECT_TRUE(ScriptManager::ScriptName().empty());
}

}  // namespace
}  // namespace script_test
