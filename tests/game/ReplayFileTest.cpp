// The replay file: what a recording writes, what playback reads back, the
// header check, and damaged files ending playback cleanly.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ai/AIProfileList.h"
#include "buildings/PlayerManager.h"
#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_String.h"
#include "game/GameSessionSide.h"
#include "game/GameSettings.h"
#include "game/GameSetup.h"
#include "game/ReplayHooks.h"
#include "net/MultiplayerSession.h"
#include "net/GamePause.h"
#include "platform/BaseFolder.h"
#include "save/ReplayFile.h"
#include "tests/foundation/FileSizeLimit.h"
#include "tools/kit/KitReplay.h"

namespace fs = std::filesystem;

namespace {

uint32_t U32At(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

struct ReplayFileTest : ::testing::Test {
  void SetUp() override {
    dir = fs::path(::testing::TempDir()) / ("replay_" + std::to_string(getpid()));
    fs::create_directories(dir);
    ReplayHooks::Install();
    AIProfileList::Instance().Build();
    GameSetup::Instance().Reset();
    MultiplayerSession::gameMode = 0;
  }
  void TearDown() override {
    replay.FinishRecording();
    AIProfileList::Instance().Build();
    GameSetup::Instance().Reset();
    MultiplayerSession::gameMode = 0;
    PlayerManager::SetLocalPlayerIndex(0);
    ReplayFile::services = {};
    fs::remove_all(dir);
  }
  std::string Path(const char* name) const { return (dir / name).string(); }
  Z_String ZPath(const char* name) const { return Z_String(Path(name).c_str()); }
  std::string Write(const char* name, const kit::ReplayDesc& d) {
    std::string error;
    EXPECT_TRUE(kit::WriteReplay(Path(name), d, error)) << error;
    return Path(name);
  }
  // Every record playback hands out, in order.
  std::vector<std::vector<uint8_t>> ReadRecords() {
    std::vector<std::vector<uint8_t>> out;
    uint8_t buffer[ReplayFile::kMaxRecord];
    uint32_t length = 0;
    while (replay.ReadRecord(buffer, sizeof buffer, length)) out.emplace_back(buffer, buffer + length);
    return out;
  }

  fs::path dir;
  ReplayFile& replay = ReplayFile::Instance();
};

TEST_F(ReplayFileTest, ARecordingIsWholeOnlyOnceFinishedWithItsSlotByteTotalAndEndRecord) {
  GameSetup::Instance().mapPath = u"Demo.ksv";
  GameSetup::Instance().recordReplay = 1;
  AIProfile custom;
  custom.id = 1;
  custom.name = Z_String("UnNamed(1)");
  custom.difficulty = 3;
  AIProfileList::Instance().Add(custom);
  ASSERT_TRUE(replay.StartRecording(ZPath("r.kvp")));
  EXPECT_TRUE(replay.IsRecording());
  EXPECT_EQ(GameSetup::Instance().recordReplay, 0);  // cleared when recording starts
  const std::vector<uint8_t> turn = kit::ReplayTurnRecord({1, 2, 3}, 0xABCD);
  ASSERT_TRUE(replay.WriteRecord(turn.data(), uint32_t(turn.size())));
  ASSERT_TRUE(replay.WritePlayerDroppedRecord(1));
  // Playback reads into the turn code's 1024-byte buffer: longer is refused.
  std::vector<uint8_t> tooLong(ReplayFile::kMaxRecord + 1);
  EXPECT_FALSE(replay.WriteRecord(tooLong.data(), uint32_t(tooLong.size())));
  EXPECT_FALSE(fs::exists(Path("r.kvp")));  // nothing at the path until finished
  PlayerManager::SetLocalPlayerIndex(1);
  ASSERT_TRUE(replay.FinishRecording());
  EXPECT_FALSE(replay.FinishRecording());  // the second finds nothing open

  const std::vector<uint8_t> file = ReadAll(Path("r.kvp"));
  ASSERT_GE(file.size(), 28u);
  EXPECT_EQ(U32At(file, 0), 0x0BADF00Du);
  EXPECT_EQ(U32At(file, 4), 0x3F81480Au);
  EXPECT_EQ(U32At(file, 8), 1u);
  EXPECT_EQ(U32At(file, 12), 0xFFFFFFFFu);
  Z_ByteWriter start;
  GameSetup::Instance().Save(start, true);
  AIProfileList::Instance().Save(start, true);
  // The byte total is everything after the header, the record and the list.
  EXPECT_EQ(U32At(file, 24), file.size() - 28 - start.Bytes().size());
  EXPECT_EQ(U32At(file, 24), (turn.size() + 4) + 16 + 12);
  EXPECT_EQ(std::vector<uint8_t>(file.end() - 12, file.end()), (std::vector<uint8_t>{8, 0, 0, 0, 100, 0, 0, 0, 3, 0, 0, 0}));

  // Played back: the setup and the profiles as recorded, then the records.
  GameSetup::Instance().Reset();
  AIProfileList::Instance().Build();
  ASSERT_TRUE(replay.OpenForPlayback(ZPath("r.kvp")));
  EXPECT_TRUE(replay.IsPlaying());
  EXPECT_EQ(MultiplayerSession::gameMode, 0u);  // a reset setup's level plays with its own players
  EXPECT_TRUE(Z_String(GameSetup::Instance().mapPath).Equals(Z_String("Demo.ksv")));
  ASSERT_EQ(AIProfileList::Instance().Count(), 2u);
  EXPECT_EQ(AIProfileList::Instance().GetProfile(1)->difficulty, 3);
  const auto records = ReadRecords();
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0], turn);
  EXPECT_EQ(ReplayFile::GetRecordKind(records[0].data(), uint32_t(records[0].size())), ReplayFile::kKindTurn);
  EXPECT_EQ(ReplayFile::GetDroppedPlayer(records[1].data(), uint32_t(records[1].size())), 1);
  EXPECT_EQ(ReplayFile::GetRecordKind(records[2].data(), uint32_t(records[2].size())), ReplayFile::kKindEnd);
  // Finishing while playing closes and writes nothing.
  ASSERT_TRUE(replay.FinishRecording());
  EXPECT_FALSE(replay.IsPlaying());
  EXPECT_EQ(ReadAll(Path("r.kvp")), file);
}

TEST_F(ReplayFileTest, ARecordingNeverFinishedLeavesTheEarlierReplayAsItWas) {
  const std::string path = Write("r.kvp", kit::ReplayDesc{});
  const std::vector<uint8_t> before = ReadAll(path);
  ASSERT_TRUE(replay.StartRecording(ZPath("r.kvp")));
  const std::vector<uint8_t> turn = kit::ReplayTurnRecord({}, 0);
  replay.WriteRecord(turn.data(), uint32_t(turn.size()));
  // Starting anew closes the open recording without finishing it.
  ASSERT_TRUE(replay.OpenForPlayback(ZPath("r.kvp")));
  EXPECT_FALSE(replay.IsRecording());
  EXPECT_EQ(ReadAll(path), before);
}

TEST_F(ReplayFileTest, AFailedWriteDiscardsTheRecordingAndKeepsTheEarlierReplay) {
  const std::string path = Write("r.kvp", kit::ReplayDesc{});
  const std::vector<uint8_t> before = ReadAll(path);
  ASSERT_TRUE(replay.StartRecording(ZPath("r.kvp")));
  std::vector<uint8_t> turn(600, 7);
  {
    FileSizeLimit full(4096);  // the disk fills up during the battle
    bool failed = false;
    for (int i = 0; i < 20 && !failed; ++i) failed = !replay.WriteRecord(turn.data(), uint32_t(turn.size()));
    EXPECT_TRUE(failed);
  }
  EXPECT_FALSE(replay.IsRecording());
  EXPECT_FALSE(replay.WriteRecord(turn.data(), 4));
  EXPECT_FALSE(replay.FinishRecording());
  EXPECT_EQ(ReadAll(path), before);
  // Nor does a recording whose end record finds no room.
  {
    ASSERT_TRUE(replay.StartRecording(ZPath("r.kvp")));
    Z_ByteWriter start;
    GameSetup::Instance().Save(start, true);
    AIProfileList::Instance().Save(start, true);
    FileSizeLimit full(28 + start.Bytes().size());  // no room for the end record
    EXPECT_FALSE(replay.FinishRecording());
    EXPECT_FALSE(replay.IsRecording());
    EXPECT_EQ(ReadAll(path), before);
  }
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir)) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "no temporary file left";
}

TEST_F(ReplayFileTest, AFailedOpenLeavesTheSetupTheModeAndTheProfilesAsTheyWere) {
  GameSetup::Instance().mapPath = u"Other.ksv";
  AIProfileList::Instance().Build();
  kit::ReplayDesc d;
  d.profiles = {kit::ReplayProfileDesc{}, kit::ReplayProfileDesc{}};
  std::vector<uint8_t> bytes = kit::BuildReplay(d);
  // Cut inside the second profile: the game record before it is whole.
  bytes.resize(bytes.size() - 12 - 20);
  MultiplayerSession::gameMode = 5;
  ASSERT_FALSE(replay.OpenForPlayback(bytes));
  EXPECT_TRUE(Z_String(GameSetup::Instance().mapPath).Equals(Z_String("Other.ksv")));
  EXPECT_EQ(MultiplayerSession::gameMode, 5u);
  EXPECT_EQ(AIProfileList::Instance().Count(), 1u);
  // A start turn past a day of turns is not a recording of ours.
  kit::ReplayDesc late;
  late.record.startTurn = 432001;
  EXPECT_FALSE(replay.OpenForPlayback(kit::BuildReplay(late)));
  late.record.startTurn = 0;
  EXPECT_TRUE(replay.OpenForPlayback(kit::BuildReplay(late)));
  EXPECT_EQ(MultiplayerSession::gameMode, 0u) << "a local battle's";
  // While a replay plays, a pause command pauses nothing; once it stops, the
  // same pause holds.
  ASSERT_TRUE(replay.IsPlaying());
  const int32_t index = PlayerManager::players[0].index;
  PlayerManager::players[0].index = 0;
  GamePause::Pause(0);
  EXPECT_FALSE(GamePause::IsPaused());
  replay.SetPlaying(false);
  GamePause::Pause(0);
  EXPECT_TRUE(GamePause::IsPaused());
  GamePause::Resume();
  EXPECT_FALSE(GamePause::IsPaused());
  PlayerManager::players[0].index = index;
}

// The record holds neither the game type nor the game mode the battle played
// with: playback takes those its slots and script imply (two human players
// only meet in a networked game, played in mode 2; an observer is no player;
// every local battle ran in mode 0 with the level's own players, so playing
// it in mode 2 would be another battle), and keeps the recorded start turn
// across the switch to the local network mode. The scripted-resources flag
// tells whether the loader gave the players their start: a networked battle's
// always did, a skirmish's from the menus did, a mission's or a command-line
// level's did not, whatever the battle before left.
TEST_F(ReplayFileTest, PlaybackTakesTheRecordedBattlesGameTypeAndStartTurn) {
  kit::SavedGameSlotDesc human = kit::DemoGameRecord().slots[0];
  kit::SavedGameSlotDesc computer = kit::DemoGameRecord().slots[1];
  kit::SavedGameSlotDesc second = human, observer = human;
  second.team = 1;
  observer.team = 10;
  struct Case {
    const char* what;
    std::vector<kit::SavedGameSlotDesc> slots;
    std::u16string script;
    uint32_t lobbyGameType;
    uint8_t scriptedResources;  // as recorded
    int32_t gameType;
    uint32_t gameMode;
    bool loaderStart;  // the playback's loader gives the players their start
  } cases[] = {
      {"two humans", {human, second}, u"", 2, 1, 3, 2, true},
      {"two humans, default lobby type", {human, second}, u"", 1, 0, 3, 2, true},
      {"a human and a computer", {human, computer}, u"", 2, 1, 2, 0, false},
      {"a skirmish from the menus", {human, computer}, u"", 2, 0, 2, 0, true},
      {"a human and an observer", {human, observer}, u"", 0, 0, 2, 0, true},
      {"a mission", {human, computer}, u"Mission.scr", 0, 1, 0, 0, false},
      {"a level from the command line", {human, computer}, u"", 1, 1, 2, 0, false},
  };
  MultiplayerSession::SetGameSide(&GameSessionSide::Instance());  // the setup's start turn
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MultiplayerSession::SetMode(1, true);  // a network mode: playback switches to 0
    GameSettings::Instance().gameType = 7;
    MultiplayerSession::gameMode = 5;
    kit::ReplayDesc d;
    d.record.slots = c.slots;
    d.record.scriptName = c.script;
    d.record.gameType = c.lobbyGameType;
    d.record.scriptedResources = c.scriptedResources;
    d.record.startTurn = 10;
    // Whatever the battle before left.
    GameSetup::Instance().commandLineRead = c.loaderStart ? 1 : 0;
    ASSERT_TRUE(replay.OpenForPlayback(kit::BuildReplay(d)));
    EXPECT_EQ(GameSettings::Instance().gameType, c.gameType);
    EXPECT_EQ(GameSetup::Instance().commandLineRead, c.loaderStart ? 0 : 1);
    EXPECT_EQ(MultiplayerSession::gameMode, c.gameMode);
    EXPECT_EQ(GameSetup::Instance().startTurn, 10u);
    EXPECT_EQ(MultiplayerSession::Mode(), 0);
    replay.FinishRecording();
  }
  MultiplayerSession::SetGameSide(nullptr);
  MultiplayerSession::gameMode = 0;
  GameSettings::Instance().gameType = 0;
}

TEST_F(ReplayFileTest, TheHeaderCheckTestsTheVersionBeforeTheMagic) {
  struct Case {
    const char* what;
    uint32_t magic;
    float version;
    int32_t expected;
  };
  const Case cases[] = {{"this version", 0x0BADF00D, 1.010011f, 0},
                        {"another version", 0x0BADF00D, 1.01f, 1},
                        {"both wrong", 0x12345678, 1.01f, 1},
                        {"magic wrong", 0x12345678, 1.010011f, 2}};
  for (const Case& c : cases) {
    kit::ReplayDesc d;
    d.magic = c.magic;
    d.version = c.version;
    Write("h.kvp", d);
    EXPECT_EQ(ReplayFile::CheckReplayFileHeader(ZPath("h.kvp")), c.expected) << c.what;
    EXPECT_EQ(replay.OpenForPlayback(ZPath("h.kvp")), c.expected == 0) << c.what;
  }
  EXPECT_EQ(ReplayFile::CheckReplayFileHeader(ZPath("missing.kvp")), 2);
  std::ofstream(Path("short.kvp"), std::ios::binary).write("\x0D\xF0\xAD\x0B", 4);
  EXPECT_EQ(ReplayFile::CheckReplayFileHeader(ZPath("short.kvp")), 2);
  EXPECT_FALSE(replay.OpenForPlayback(ZPath("short.kvp")));
}

TEST_F(ReplayFileTest, DamagedRecordsEndPlaybackCleanly) {
  const std::vector<uint8_t> turn = kit::ReplayTurnRecord({7}, 1);
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> records;
    bool endRecord;
    size_t cutBytes;   // taken off the end of the file
    size_t expected;   // records handed out
  };
  const Case cases[] = {
      {"no end record", {turn, turn}, false, 0, 2},
      {"cut inside a record", {turn, turn}, false, 2, 1},
      {"cut inside a length", {turn, turn}, false, 7, 1},
      {"a record over 1024 bytes", {turn, std::vector<uint8_t>(1025, 1), turn}, true, 0, 1},
      {"an unknown special record", {turn, kit::ReplaySpecialRecord(9), turn}, true, 0, 4},
  };
  for (const Case& c : cases) {
    kit::ReplayDesc d;
    d.records = c.records;
    d.endRecord = c.endRecord;
    std::vector<uint8_t> bytes = kit::BuildReplay(d);
    bytes.resize(bytes.size() - c.cutBytes);
    std::ofstream(Path("d.kvp"), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    ASSERT_TRUE(replay.OpenForPlayback(ZPath("d.kvp"))) << c.what;
    EXPECT_EQ(ReadRecords().size(), c.expected) << c.what;
    EXPECT_TRUE(replay.AtEnd() || c.endRecord) << c.what;
  }
  // A zero-length record fails the read without ending the file.
  kit::ReplayDesc d;
  d.records = {{}, turn};
  Write("z.kvp", d);
  ASSERT_TRUE(replay.OpenForPlayback(ZPath("z.kvp")));
  uint8_t buffer[ReplayFile::kMaxRecord];
  uint32_t length = 99;
  EXPECT_FALSE(replay.ReadRecord(buffer, sizeof buffer, length));
  EXPECT_EQ(length, 0u);
  EXPECT_FALSE(replay.AtEnd());
  EXPECT_EQ(ReadRecords().size(), 2u);
}

TEST_F(ReplayFileTest, SpecialRecordsAreReadOnlyAsFarAsTheirLength) {
  const uint8_t dropped[12] = {100, 0, 0, 0, 2, 0, 0, 0, 4, 0, 0, 0};
  EXPECT_EQ(ReplayFile::GetRecordKind(dropped, 12), ReplayFile::kKindDropped);
  EXPECT_EQ(ReplayFile::GetDroppedPlayer(dropped, 12), 4);
  EXPECT_EQ(ReplayFile::GetDroppedPlayer(dropped, 11), -1);  // too short for its slot
  EXPECT_EQ(ReplayFile::GetRecordKind(dropped, 4), 0u);      // too short for its kind: skipped
  EXPECT_EQ(ReplayFile::GetRecordKind(dropped, 3), ReplayFile::kKindTurn);
  const uint8_t farSlot[12] = {100, 0, 0, 0, 2, 0, 0, 0, 10, 0, 0, 0};
  EXPECT_EQ(ReplayFile::GetDroppedPlayer(farSlot, 12), -1);
}

TEST_F(ReplayFileTest, ProfilesComeBackAtTheirIndexesAndOldRecordsAsTheBuiltInProfile) {
  kit::ReplayDesc d;
  kit::ReplayProfileDesc custom;
  custom.fileName = u"";
  custom.name = u"UnNamed(5)";
  custom.id = 5;
  custom.difficulty = 3;
  custom.alphas[1] = 0.9f;
  custom.usesHeroes = 0;
  kit::ReplayProfileDesc old;
  old.version = 1;
  for (uint32_t& w : old.oldWords) w = 0xFFFFFFFF;
  d.profiles = {kit::ReplayProfileDesc{}, custom, old};
  d.headerWord = 7;
  Write("p.kvp", d);
  ASSERT_TRUE(replay.OpenForPlayback(ZPath("p.kvp")));
  AIProfileList& list = AIProfileList::Instance();
  ASSERT_EQ(list.Count(), 3u);
  EXPECT_EQ(list.headerWord, 7u);
  EXPECT_TRUE(list.GetProfile(0)->name.Equals(Z_String("Default")));
  const AIProfile& c = *list.GetProfile(1);
  EXPECT_EQ(c.id, 5u);
  EXPECT_EQ(c.difficulty, 3);
  EXPECT_EQ(c.tactics, 0.9f);
  EXPECT_EQ(c.usesHeroes, 0);
  const AIProfile& o = *list.GetProfile(2);
  EXPECT_EQ(o.difficulty, 1);
  EXPECT_EQ(o.aggressiveness, 0.5f);
  EXPECT_EQ(o.usesBattleGear, 1);
  // The saved-game form differs only by the version words.
  Z_ByteWriter withVersions, without;
  list.Save(withVersions, true);
  list.Save(without, false);
  EXPECT_EQ(withVersions.Bytes().size(), without.Bytes().size() + 4 + 4 * list.Count());
  // A count the bytes cannot hold fails before anything is made for it.
  Z_ByteWriter huge;
  huge.WriteU32(1);
  huge.WriteU32(0xFFFFFFFF);
  Z_ByteReader in(huge.Bytes().data(), huge.Bytes().size());
  EXPECT_FALSE(list.Load(in, false));
  // An empty list is its header word and a zero count.
  list.Clear();
  Z_ByteWriter empty;
  list.Save(empty, false);
  EXPECT_EQ(empty.Bytes().size(), 8u);
  Z_ByteReader back(empty.Bytes().data(), empty.Bytes().size());
  ASSERT_TRUE(list.Load(back, false));
  EXPECT_EQ(list.Count(), 0u);
}

// What a killed game left in the replay folder at the next start: the newest
// whole-headed temporary of each replay name is put in place as it stands,
// the rest go; a running writer's temporary stays.
TEST_F(ReplayFileTest, LeftoverTemporariesOfDeadWritersAreFinishedOrRemoved) {
  // A process id that no longer runs: a child that has ended and been reaped.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  ASSERT_GT(child, 0);
  ASSERT_EQ(waitpid(child, nullptr, 0), child);
  const std::string dead = std::to_string(child), alive = std::to_string(getpid());
  const fs::path folder = dir / "Replays";
  fs::create_directories(folder);
  platform::SetBaseFolder(dir.string() + "/");
  kit::ReplayDesc cut;
  cut.records = {kit::ReplayTurnRecord({1, 2}, 5)};
  cut.endRecord = false;
  cut.byteTotal = 0;
  const std::vector<uint8_t> recording = kit::BuildReplay(cut);
  const auto put = [&](const std::string& name, const std::vector<uint8_t>& bytes, int ageSeconds) {
    std::ofstream(folder / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    fs::last_write_time(folder / name, fs::file_time_type::clock::now() - std::chrono::seconds(ageSeconds));
  };
  std::vector<uint8_t> older = recording;
  older.push_back(9);
  put("Replay_A.kvp.tmp" + dead + "_0", older, 100);    // older: removed
  put("Replay_A.kvp.tmp" + dead + "_1", recording, 50);  // newest: put in place
  put("Replay_B.kvp.tmp" + dead + "_2", std::vector<uint8_t>(recording.begin(), recording.begin() + 27), 10);
  put("Replay_C.kvp", {1, 2, 3}, 5);                      // newer than its leftover: kept
  put("Replay_C.kvp.tmp" + dead + "_3", recording, 60);
  put("Profile.pfl.tmp" + dead + "_4", recording, 10);   // no replay: removed
  put("Replay_D.kvp.tmp" + alive + "_5", recording, 10);  // still being written
  put("Replay_E.kvp.tmpx_6", recording, 10);             // not a temporary's name
  const ReplayFile::Leftovers left = ReplayFile::FinishLeftoverRecordings();
  EXPECT_EQ(left.finished, 1u);
  EXPECT_EQ(left.removed, 4u);
  EXPECT_EQ(left.finishedNames, std::vector<std::string>{"Replay_A.kvp"});
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"Replay_A.kvp", "Replay_C.kvp", "Replay_D.kvp.tmp" + alive + "_5",
                                             "Replay_E.kvp.tmpx_6"}));
  EXPECT_EQ(ReadAll((folder / "Replay_A.kvp").string()), recording);
  EXPECT_EQ(ReadAll((folder / "Replay_C.kvp").string()), (std::vector<uint8_t>{1, 2, 3}));
  // The recording put in place plays its records up to where it stopped.
  ASSERT_TRUE(replay.OpenForPlayback(Z_String((folder / "Replay_A.kvp").string().c_str())));
  EXPECT_EQ(ReadRecords().size(), 1u);
  platform::SetBaseFolder("");
}

}  // namespace
