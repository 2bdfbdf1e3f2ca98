#pragma once
// Two programs loading one saved game: the first child game quick-saves its
// battle and loads the file at once, the second starts a battle of its own
// and loads the same file. Each writes what it found right after its load
// and each tick's digest after it into a folder the two share; the parent
// compares the two traces line for line.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/Fnv1a.h"
#include "game/SavedGameHooks.h"
#include "save/SaveGame.h"
#include "tests/game/ChildGameRun.h"
#include "tests/game/SavedGameChildTest.h"

namespace childgame {

// A block's bytes as one trace line's value.
inline uint64_t BytesHash(const std::vector<uint8_t>& bytes) {
  uint64_t h = kFnv1aOffset;
  for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
  return h;
}

inline std::vector<std::string> ReadTraceLines(const std::string& path) {
  std::vector<std::string> out;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

// The ticks compared after the load: 200, or VORNS_SAVED_TWO_PROGRAM_TICKS
// (the CTest entry saved_game_two_child_games_1000, label long).
inline uint32_t TwoProgramTicks() {
  const char* n = std::getenv("VORNS_SAVED_TWO_PROGRAM_TICKS");
  return n ? uint32_t(std::max(20, std::atoi(n))) : 200u;
}

// The parent: the saving child, then the loading one, each running the test
// its filter names with the shared folder in sharedVariable; both traces
// hold `lines` lines and are equal.
inline void ExpectTwoProgramsLoadAlike(const char* runFlag, const char* sharedVariable, const std::string& saver,
                                       const std::string& loader, size_t lines, int boundMs = 600000) {
  char name[] = "/tmp/vorns-two-loads-XXXXXX";
  const std::string shared = mkdtemp(name);
  const std::string env = std::string(sharedVariable) + "=" + shared;
  RunInChildProgram(runFlag, saver, boundMs, {env});
  RunInChildProgram(runFlag, loader, boundMs, {env});
  const std::vector<std::string> first = ReadTraceLines(shared + "/first"),
                                 second = ReadTraceLines(shared + "/second");
  std::filesystem::remove_all(shared);
  ASSERT_EQ(first.size(), lines);
  ASSERT_EQ(second.size(), lines);
  for (size_t i = 0; i < lines; ++i) EXPECT_EQ(first[i], second[i]) << "line " << i << " of the traces";
}

class SavedTwoProgramsChildTest : public SavedGameChildTest {
 protected:
  // False (skip the test) outside the child.
  bool PrepareSharedFolder(const char* runFlag, const char* keepVariable, const char* sharedVariable) {
    if (!PrepareGameFolder(runFlag, keepVariable) || !std::getenv(sharedVariable)) return false;
    shared_ = std::getenv(sharedVariable);
    return true;
  }
  // The saving program: quick-saves, hands the file over, loads it (the
  // bytes read kept until the first tick).
  ::testing::AssertionResult SaveShareAndReload() {
    SaveGame::KeepLoadedBytes();
    if (!SavedGameHooks::QuickSave()) return ::testing::AssertionFailure() << "the quick save failed";
    std::filesystem::copy(home_ + "/Saves", shared_ + "/Saves", std::filesystem::copy_options::recursive);
    if (!Reload()) return ::testing::AssertionFailure() << "the load failed: " << SaveGame::LastLoadFailure();
    return ::testing::AssertionSuccess();
  }
  // The loading program: the first program's file in place of its own, loaded.
  ::testing::AssertionResult LoadShared() {
    if (!std::filesystem::exists(shared_ + "/Saves")) return ::testing::AssertionFailure() << "nothing was saved";
    std::filesystem::copy(shared_ + "/Saves", home_ + "/Saves",
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    SaveGame::KeepLoadedBytes();
    if (!Reload()) return ::testing::AssertionFailure() << "the load failed: " << SaveGame::LastLoadFailure();
    return ::testing::AssertionSuccess();
  }
  // The lines, then the digests of the next ticks, into the shared folder
  // ("first" for the saving program, "second" for the other).
  void WriteTrace(const std::string& file, std::vector<std::string> lines, uint32_t ticks) {
    for (uint64_t d : Digests(ticks)) lines.push_back(std::to_string(d));
    std::ofstream out(shared_ + "/" + file);
    for (const std::string& line : lines) out << line << "\n";
  }
  // A value the saving program noted at the save, for the other to compare.
  void Note(const std::string& name, uint64_t value) { std::ofstream(shared_ + "/" + name) << value << "\n"; }
  uint64_t Noted(const std::string& name) const {
    uint64_t value = 0;
    std::ifstream(shared_ + "/" + name) >> value;
    return value;
  }

  std::string shared_;
};

}  // namespace childgame
