// The mission scripts' block and the mission log's lines in saved games: the
// parse walk finds a script's data between its markers without running the
// script (a decoy holding its own offset inside the data is passed over);
// the restore hands the bytes to the loaded scripts where they stood; a
// script that does not take them, a moved marker, a queued call for a script
// the battle has not, and every cut fail. The log's lines join the lists
// after the lines already there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "frontend/MissionLog.h"
#include "frontend/MissionLogScreen.h"
#include "game/SavedScriptBlock.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameHeader.h"
#include "script/BattleScriptInterface.h"
#include "script/ScriptManager.h"
#include "script/ScriptSaveStream.h"
#include "script/ScriptScheduler.h"
#include "script/ScriptWorldServices.h"
#include "tools/kit/KitScriptState.h"

namespace saved_script_and_log_test {

// Where the block stands in the file: its markers hold file offsets.
constexpr uint64_t kBlockAt = 100;
uint32_t g_scripts = 0;
uint32_t g_loaded[2] = {};
bool g_loadFails = false;

// The script's own data: a value, a decoy holding its own offset, a value.
bool SaveData(ScriptInterfaceRef*, uint32_t stream) {
  Z_ByteWriter* out = ScriptSaveStream::Writer(stream);
  if (!out) return false;
  out->WriteU32(7);
  out->WriteU64(out->Size());
  out->WriteU32(9);
  return true;
}
bool LoadData(ScriptInterfaceRef*, uint32_t stream) {
  Z_ByteReader* in = ScriptSaveStream::Reader(stream);
  uint64_t decoy = 0;
  if (!in || !in->ReadU32(g_loaded[0]) || !in->ReadU64(decoy) || !in->ReadU32(g_loaded[1])) return false;
  return !g_loadFails;
}

class SavedScriptBlockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ScriptWorldServices::Install(ScriptWorldServices());
    ASSERT_TRUE(ScriptManager::Init());
    ASSERT_TRUE(ScriptScheduler::Init());
    SaveGameHeader::current = new SaveGameHeader;
    SaveGameHeader::current->words[45] = ScriptManager::kStateVersion;
    SavedScriptBlock::savedScriptCount = [] { return g_scripts; };
    SavedScriptBlock::onMainThread = nullptr;
    g_scripts = 0;
    g_loaded[0] = g_loaded[1] = 0;
    g_loadFails = false;
  }
  void TearDown() override {
    SavedScriptBlock::Discard();
    SavedScriptBlock::savedScriptCount = nullptr;
    delete SaveGameHeader::current;
    SaveGameHeader::current = nullptr;
    ScriptManager::Shutdown();
    ScriptScheduler::Shutdown();
    ScriptWorldServices::Uninstall();
  }
  static void OwnScript() {
    BattleScriptInterface* s = ScriptManager::AppendOwnScript();
    s->SetSaveFunction(&SaveData);
    s->SetLoadFunction(&LoadData);
  }
  // The block as written at kBlockAt.
  static std::vector<uint8_t> Written() {
    Z_ByteWriter out;
    out.WriteZeros(kBlockAt);
    EXPECT_TRUE(SavedScriptBlock::Write(out));
    return out.Bytes();
  }
  // The parse from kBlockAt: empty when it reads the block to its end, else
  // "left", "short" or the check it names.
  static std::string Parse(const std::vector<uint8_t>& bytes) {
    SaveGameBlocks::ClearFailure();
    Z_ByteReader in(bytes.data(), bytes.size());
    in.Seek(kBlockAt);
    if (SavedScriptBlock::Parse(in)) return in.AtEnd() ? "" : "left";
    if (!in.Ok()) return "short";
    return SaveGameBlocks::FailedCheck();
  }
  static std::string Restore() {
    SaveGameBlocks::ClearFailure();
    return SavedScriptBlock::Restore() ? "" : SaveGameBlocks::FailedCheck();
  }
};

TEST_F(SavedScriptBlockTest, AScriptsStateComesBackAndItsDecoyIsPassedOver) {
  g_scripts = 1;
  OwnScript();
  ScriptManager::StartCountdown(30000, u"Hold");
  ScriptManager::EnableEventType(12, false);
  const std::vector<uint8_t> bytes = Written();
  ASSERT_EQ(Parse(bytes), "");
  // The restored battle: its script opened again without Setup.
  ScriptManager::UnloadAll();
  ScriptManager::KillCountdown();
  ScriptManager::EnableEventType(12, true);
  OwnScript();
  ASSERT_EQ(Restore(), "");
  EXPECT_EQ(g_loaded[0], 7u);
  EXPECT_EQ(g_loaded[1], 9u);
  EXPECT_EQ(ScriptManager::CountdownText(), u"Hold");
  EXPECT_FALSE(ScriptManager::IsEventTypeEnabled(12));
  EXPECT_EQ(Written(), bytes);
  // The script's Load refusing fails the restore.
  ASSERT_EQ(Parse(bytes), "");
  ScriptManager::UnloadAll();
  OwnScript();
  g_loadFails = true;
  EXPECT_EQ(Restore(), "the scripts do not take their state");
  // So does a battle that could not open its script.
  ASSERT_EQ(Parse(bytes), "");
  ScriptManager::UnloadAll();
  EXPECT_EQ(Restore(), "the saved battle's scripts are not loaded");
}

TEST_F(SavedScriptBlockTest, ABattleWithoutAScriptRoundTrips) {
  ScriptManager::StartCountdown(5000, u"");
  const std::vector<uint8_t> bytes = Written();
  ASSERT_EQ(Parse(bytes), "");
  ScriptManager::KillCountdown();
  ASSERT_EQ(Restore(), "");
  EXPECT_EQ(ScriptManager::CountdownState(), ScriptManager::kCountdownRunning);
  EXPECT_EQ(Written(), bytes);
  SavedScriptBlock::Discard();
  EXPECT_EQ(Restore(), "the block was not parsed");
}

TEST_F(SavedScriptBlockTest, DamagedBlocksFailTheParse) {
  g_scripts = 1;
  OwnScript();
  std::vector<uint8_t> bytes = Written();
  // The first marker moved: the script's record does not parse.
  std::vector<uint8_t> moved = bytes;
  uint64_t marker = 0;
  std::memcpy(&marker, moved.data() + kBlockAt + 4, 8);
  ASSERT_EQ(marker, kBlockAt + 4);
  ++moved[kBlockAt + 4];
  EXPECT_EQ(Parse(moved), "a script's interface record does not parse");
  // A battle saved with the script parsed as one without.
  g_scripts = 0;
  EXPECT_NE(Parse(bytes), "");
  g_scripts = 1;
  kit::KitScriptState state;
  state.scripts.resize(1);
  state.queued = {{1, 0, 0, 0}};
  EXPECT_EQ(Parse([&] {
              std::vector<uint8_t> file(kBlockAt, 0);
              const std::vector<uint8_t> block = kit::KitScriptStateBytes(state, kBlockAt);
              file.insert(file.end(), block.begin(), block.end());
              return file;
            }()),
            "a queued call names no saved script");
  state.queued = {{0, 0, 0, 0}};
  state.countdownState = 3;
  std::vector<uint8_t> file(kBlockAt, 0);
  const std::vector<uint8_t> block = kit::KitScriptStateBytes(state, kBlockAt);
  file.insert(file.end(), block.begin(), block.end());
  EXPECT_EQ(Parse(file), "the countdown state is past 2");
  SaveGameHeader::current->words[45] = 4;
  EXPECT_EQ(Parse(bytes), "the script state's version is newer than this program's");
  SaveGameHeader::current->words[45] = ScriptManager::kStateVersion;
  for (size_t n = kBlockAt; n < bytes.size(); ++n) {
    const std::string result = Parse(std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(n)));
    ASSERT_TRUE(result != "" && result != "left") << n;
  }
}

TEST(SavedMissionLog, LinesJoinTheListsAfterTheLinesThere) {
  MissionLogScreen::ClearLists();
  MissionLogScreen::dialogueLines = {Z_String(u"Ana: %s%n go")};
  MissionLogScreen::hintTexts = {Z_String(u"Build a well"), Z_String(u"")};
  Z_ByteWriter out;
  MissionLog::SaveState(out);
  const std::vector<uint8_t> bytes = out.Bytes();
  MissionLogScreen::dialogueLines = {Z_String(u"earlier")};
  MissionLogScreen::hintTexts.clear();
  Z_ByteReader in(bytes.data(), bytes.size());
  ASSERT_TRUE(MissionLog::ParseState(in));
  EXPECT_TRUE(in.AtEnd());
  ASSERT_TRUE(MissionLog::KeepParsedState());
  ASSERT_TRUE(MissionLog::RestoreKeptState());
  ASSERT_EQ(MissionLogScreen::dialogueLines.size(), 2u);
  EXPECT_EQ(std::u16string(MissionLogScreen::dialogueLines[1].GetWide()), u"Ana: %s%n go");  // data, never a format
  EXPECT_EQ(MissionLogScreen::hintTexts.size(), 2u);
  EXPECT_FALSE(MissionLog::RestoreKeptState());
  // A count past the bytes, and every cut, fail with the lists unchanged.
  std::vector<uint8_t> counted = bytes;
  counted[0] = 0xFF, counted[1] = 0xFF;
  Z_ByteReader bad(counted.data(), counted.size());
  EXPECT_FALSE(MissionLog::ParseState(bad));
  for (size_t n = 0; n < bytes.size(); ++n) {
    Z_ByteReader cut(bytes.data(), n);
    ASSERT_FALSE(MissionLog::ParseState(cut)) << n;
    ASSERT_FALSE(MissionLog::KeepParsedState()) << n;
  }
  EXPECT_EQ(MissionLogScreen::dialogueLines.size(), 2u);
  MissionLogScreen::ClearLists();
}

}  // namespace saved_script_and_log_test
