// A skirmish saved while the computer opponent has two war parties deployed,
// loaded by two child games at once: right after the load each holds the
// computer players as they were at the save (their digest, and block 7
// written again byte for byte), and the two loaded battles, over battles of
// their own that differed, agree on every tick's state for 200 ticks.
//
// SavedComputerParties.* runs SavedComputerPartiesRun.* in child test programs.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ai/AIManager.h"
#include "ai/AIPlayer.h"
#include "ai/WarPartyManager.h"
#include "ai/warparty/WarParty.h"
#include "game/Application.h"
#include "game/GameClock.h"
#include "game/SavedGameHooks.h"
#include "platform/FileSystem.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"

namespace saved_computer_parties_test {

namespace fs = std::filesystem;

constexpr const char* kSaveRunFlag = "VORNS_SAVED_PARTIES_SAVE_RUN";
constexpr const char* kLoadRunFlag = "VORNS_SAVED_PARTIES_LOAD_RUN";
// Where the saving child leaves the file, the digest and the tick for the parent and the loaders.
constexpr const char* kOutVariable = "VORNS_SAVED_PARTIES_OUT";
constexpr int32_t kComputer = 1;
constexpr uint32_t kTicksCompared = 200;

uint32_t DeployedParties(const AIPlayer& ai) {
  uint32_t n = 0;
  for (auto* p = ai.warParties.ActiveList().Head(); p; p = p->next) n += p->value->deployed ? 1u : 0u;
  return n;
}

std::string QuickSaveHostPath() {
  Z_String path;
  if (!SavedGameHooks::QuickSavePath(path)) return "";
  return platform::ResolvePath(path.GetNarrow());
}

// The tick digests a child traced after its load began, by tick.
std::map<uint32_t, std::string> DigestsAfterTheLoad(const std::string& log) {
  std::map<uint32_t, std::string> out;
  const size_t at = log.find("vorns: quick load done\n");
  if (at == std::string::npos) return out;
  std::istringstream lines(log.substr(at));
  for (std::string line; std::getline(lines, line);) {
    unsigned tick = 0;
    char digest[17] = {};
    if (std::sscanf(line.c_str(), "vorns: tick %u state %16s", &tick, digest) == 2) out[tick] = digest;
  }
  return out;
}

TEST(SavedComputerParties, TwoChildGamesLoadingASkirmishWithDeployedPartiesAgree) {
  char name[] = "/tmp/vorns-saved-parties-XXXXXX";
  const std::string out = mkdtemp(name);
  const std::vector<std::string> env = {std::string(kOutVariable) + "=" + out, "VORNS_TRACE=1",
                                        "VORNS_BATTLE_SEED=20261217", "LP_NUM_THREADS=2"};
  childgame::RunInChildProgram(kSaveRunFlag, "SavedComputerPartiesRun.SaveWithTwoPartiesDeployed", 900000, env);
  std::ifstream facts(out + "/facts");
  std::string aiHash;
  uint32_t savedTick = 0;
  facts >> aiHash >> savedTick;
  ASSERT_FALSE(aiHash.empty()) << "the saving child left no file";
  const std::vector<std::string> logs = childgame::RunTwoChildPrograms(
      kLoadRunFlag, "SavedComputerPartiesRun.LoadEarly", "SavedComputerPartiesRun.LoadAfterPlaying", 900000, env);
  fs::remove_all(out);
  ASSERT_EQ(logs.size(), 2u);
  std::map<uint32_t, std::string> digests[2];
  for (int i = 0; i < 2; ++i) {
    const std::string& log = logs[size_t(i)];
    // The reload aid, before the first tick after the load: the computer
    // players' digest as at the save, and their block as it was read.
    EXPECT_NE(log.find("vorns: computer players hash after the load " + aiHash), std::string::npos) << log;
    EXPECT_NE(log.find("vorns: saved game block 7 same"), std::string::npos) << log;
    // Units died before the save: the neighbours they left behind are no
    // part of the record written again.
    EXPECT_NE(log.find("vorns: saved game continuity record same"), std::string::npos) << log;
    digests[i] = DigestsAfterTheLoad(log);
  }
  // The loaded battles go on from the saved tick: the first traced is the
  // saved count + 2 (a tick is numbered by the count it ends with).
  uint32_t compared = 0;
  for (uint32_t tick = savedTick + 2; tick < savedTick + 2 + kTicksCompared; ++tick) {
    ASSERT_TRUE(digests[0].count(tick) && digests[1].count(tick)) << "tick " << tick;
    EXPECT_EQ(digests[0].at(tick), digests[1].at(tick)) << "tick " << tick;
    ++compared;
  }
  EXPECT_EQ(compared, kTicksCompared);
}

class SavedComputerPartiesRun : public childgame::ChildGameTest {
 protected:
  void SetUp() override {
    const char* flag = std::getenv(kSaveRunFlag) ? kSaveRunFlag : kLoadRunFlag;
    if (!PrepareGameFolder(flag, "VORNS_SAVED_PARTIES_DIR"))
      GTEST_SKIP() << "runs in processes of its own (SavedComputerParties.*)";
    const char* out = std::getenv(kOutVariable);
    out_ = out ? out : "";
  }
  void LoadAndRun(bool playFirst);
  std::string out_;
};

// The demo opponent plays until two of its war parties are out at once; the
// quick save then goes to the parent with the computer players' digest.
TEST_F(SavedComputerPartiesRun, SaveWithTwoPartiesDeployed) {
  ASSERT_FALSE(out_.empty());
  ASSERT_TRUE(StartDemoBattle());
  AIPlayer* ai = AIManager::GetAIPlayer(kComputer);
  ASSERT_NE(ai, nullptr) << "slot 1 is a computer player";
  const uint32_t end = GameClock::Instance().gameTime + 900000;
  ASSERT_TRUE(TickUntil([&] { return DeployedParties(*ai) >= 2 || GameClock::Instance().gameTime >= end; }, 840000));
  ASSERT_GE(DeployedParties(*ai), 2u) << "two war parties deployed within fifteen game minutes";
  ASSERT_TRUE(SavedGameHooks::QuickSave());
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016" PRIx64, AIManager::StateHash());
  std::ofstream(out_ + "/facts") << hash << " " << GameClock::Instance().tickCount << "\n";
  fs::copy_file(QuickSaveHostPath(), out_ + "/skirmish.sav");
}

// A battle of its own (another seed, played for a while, for the second),
// then the saved skirmish loaded over it with the reload aid on, and 200
// ticks of the loaded battle.
void SavedComputerPartiesRun::LoadAndRun(bool playFirst) {
  ASSERT_FALSE(out_.empty());
  if (playFirst) setenv("VORNS_BATTLE_SEED", "77", 1);
  ASSERT_TRUE(StartDemoBattle());
  if (playFirst) {
    ASSERT_TRUE(TickFor(30000));
  }
  const std::string path = QuickSaveHostPath();
  ASSERT_FALSE(path.empty());
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file(out_ + "/skirmish.sav", path, fs::copy_options::overwrite_existing);
  Application& app = Application::Instance();
  SaveGame::KeepLoadedBytes();
  ASSERT_TRUE(SavedGameHooks::QuickLoad()) << SaveGame::LastLoadFailure();
  // The reload aid runs before the loaded battle's first tick.
  ASSERT_TRUE(RunUntil(
      [&] { return app.state == kStateBattle && !SaveGame::IsLoading() && !SaveGame::HoldsLoadedBytes(); }, 120000));
  const AIPlayer* ai = AIManager::GetAIPlayer(kComputer);
  ASSERT_NE(ai, nullptr);
  EXPECT_GE(DeployedParties(*ai), 2u);
  const uint32_t from = GameClock::Instance().tickCount;
  ASSERT_TRUE(TickUntil([&] { return GameClock::Instance().tickCount >= from + kTicksCompared + 2; }));
}

TEST_F(SavedComputerPartiesRun, LoadEarly) { LoadAndRun(false); }
TEST_F(SavedComputerPartiesRun, LoadAfterPlaying) { LoadAndRun(true); }

}  // namespace saved_computer_parties_test
