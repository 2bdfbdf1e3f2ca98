#pragma once
// The fixture of the script tests: a game clock the test moves, the trace kept
// as lines, the script manager and scheduler started with the game's host
// table, and the base folder where the test scripts were built.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/BaseFolder.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptManager.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "script/exports/ScriptExports.h"

namespace script_test {

inline uint32_t g_gameTime = 0;
inline std::vector<std::string> g_log;
inline int g_speechOff = 0, g_subtitlesOff = 0;

inline void Log(const std::string& line) { g_log.push_back(line); }
inline const ScriptHostTable& Host() { return ScriptExports::Table(); }

class ScriptWorld : public ::testing::Test {
 protected:
  void SetUp() override {
    g_gameTime = 0;
    g_log.clear();
    g_speechOff = g_subtitlesOff = 0;
    ScriptWorldServices services;
    services.gameTime = [] { return g_gameTime; };
    // The trace of every export a script calls is left out of the log.
    services.trace = [](const char* kind, const char* text) {
      if (std::string(kind) != "script call") Log(std::string(kind) + ": " + text);
    };
    services.setDialogueSpeech = [](bool on) { g_speechOff = on ? 0 : 1; };
    services.setDialogueSubtitles = [](bool on) { g_subtitlesOff = on ? 0 : 1; };
    ScriptWorldServices::Install(services);
    const char* binary = std::getenv("VORNS_BINARY_DIR");
    platform::SetBaseFolder(std::string(binary ? binary : ".") + "/tests/script/home/");
    ScriptExports::Install();
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
  }
  void TearDown() override {
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptScheduler::SetPaused(false);
    ScriptWorldServices::Uninstall();
    platform::SetBaseFolder("");
  }
  // Game time moves on by ms, then one simulation tick of the scripts.
  static void TickAt(uint32_t time) {
    g_gameTime = time;
    ScriptManager::Tick();
  }
};

// An interface of the test's own (not loaded from a library).
struct TestInterface {
  BattleScriptInterface iface;
  explicit TestInterface(uint32_t handle) { iface.Init(handle); }
};

}  // namespace script_test
