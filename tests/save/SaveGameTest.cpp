#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "foundation/Z_ByteReader.h"
#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_FixedString.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "save/ProfileManager.h"
#include "save/SaveGame.h"
#include "save/SaveGameBlocks.h"
#include "save/SaveGameContinuity.h"
#include "save/SaveGameHeader.h"
#include "tests/foundation/FileSizeLimit.h"
#include "tools/kit/KitProfile.h"
#include "tools/kit/KitSavedGame.h"

namespace fs = std::filesystem;

namespace {

// The shell's side as a test sees it: the record is the kit's, read back by
// walking it; what was committed, shown and started is counted.
struct Shell {
  kit::GameRecordDesc record = kit::DemoGameRecord();
  uint32_t gameMode = 2;
  int commits = 0, reloads = 0, resumes = 0;
  std::vector<uint32_t> messages;
  uint32_t scratchMode = 0;
};
Shell g_shell;

bool WriteRecord(Z_ByteWriter& out) {
  kit::WriteGameRecord(out, g_shell.record, false);
  out.WriteU32(g_shell.gameMode);
  return true;
}

// Walks a version-2 record of the file's slot count, keeping only the mode.
bool ReadRecord(Z_ByteReader& in) { return kit::SkipSavedGameRecord(in, SaveGame::Capacity(0), &g_shell.scratchMode); }

void Commit() { ++g_shell.commits; }
void Reload() { ++g_shell.reloads; }
void Show(uint32_t id) { g_shell.messages.push_back(id); }
void Resume() { ++g_shell.resumes; }

std::vector<uint8_t> g_blockBody;
bool WriteBody(Z_ByteWriter& out) {
  out.WriteBytes(g_blockBody.data(), g_blockBody.size());
  return true;
}
bool FailWrite(Z_ByteWriter& out) {
  out.WriteU32(1);
  return false;
}
// Reads the two words WriteBody's fixtures hold.
uint32_t g_read[2];
bool ReadTwoWords(Z_ByteReader& in) { return in.ReadU32(g_read[0]) && in.ReadU32(g_read[1]); }
bool ReadOneWord(Z_ByteReader& in) { return in.ReadU32(g_read[0]); }
int g_restores = 0;
bool Restored() {
  ++g_restores;
  return true;
}
bool RestoreFails() { return false; }

std::vector<uint8_t> TwoWords(uint32_t a, uint32_t b) {
  Z_ByteWriter w;
  w.WriteU32(a);
  w.WriteU32(b);
  return w.Bytes();
}

// A base folder with the demo profile current (its GUID is the kit's default).
class SaveGameFile : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("vorns-saves-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    platform::SetBaseFolder(root_.string() + "/");
    platform::ResetCurrentFolder();
    std::string error;
    ASSERT_TRUE(kit::WriteDemoProfiles(root_.string(), error)) << error;
    ProfileManager::LoadAllProfiles();
    ProfileManager::SetCurrentProfile(Z_FixedString<31>("Demo"));
    g_shell = Shell();
    SaveGame::Services s;
    s.writeGameRecord = &WriteRecord;
    s.readGameRecord = &ReadRecord;
    s.commitGameRecord = &Commit;
    s.startReload = &Reload;
    s.showMessage = &Show;
    s.resumeClock = &Resume;
    SaveGame::SetServices(s);
    SaveGame::EnableSaveLoad(true);
    SaveGameBlocks::ClearAll();
    SaveGameContinuity::ClearAll();
    g_restores = 0;
  }
  void TearDown() override {
    SaveGame::CloseSavedGame();
    SaveGameBlocks::ClearAll();
    SaveGame::SetServices(SaveGame::Services());
    ProfileManager::FreeAllProfiles();
    platform::SetBaseFolder("");
    platform::ResetCurrentFolder();
    fs::remove_all(root_);
  }
  Z_FixedString<260> Path(const char* name = "Slot") const {
    return Z_FixedString<260>((root_.string() + "/Saves/Demo/" + name).c_str());
  }
  void Put(const std::vector<uint8_t>& bytes, const char* name = "Slot") const {
    fs::create_directories(root_ / "Saves" / "Demo");
    std::ofstream(root_ / "Saves" / "Demo" / name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  std::vector<uint8_t> Get(const char* name = "Slot") const {
    std::ifstream in(root_ / "Saves" / "Demo" / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  // Reads every block in file order; false at the first that fails.
  static bool WalkAllBlocks() {
    for (uint32_t block : kit::SavedGameBlockOrder()) {
      bool restored = false;
      if (!SaveGame::ReadSavedBlock(block, restored)) return false;
    }
    return true;
  }
  // What a load leaves once it has ended, whichever way.
  static void ExpectIdle() {
    EXPECT_FALSE(SaveGame::IsLoading());
    EXPECT_EQ(SaveGameHeader::current, nullptr);
    EXPECT_EQ(SaveGameHeader::Word(30), 0u);
    for (uint32_t i = 0; i < SaveGame::kCapacityCount; ++i)
      EXPECT_EQ(SaveGame::Capacity(i), SaveGame::kCapacities[i]);
  }
  fs::path root_;
};

TEST_F(SaveGameFile, AWrittenFileIsTheLayoutByteForByteWithEveryMarkerAtItsOwnOffset) {
  g_blockBody = TwoWords(0xAABBCCDD, 7);
  ASSERT_TRUE(SaveGameBlocks::Register(5, &WriteBody, &ReadTwoWords, &Restored));
  ASSERT_TRUE(SaveGameBlocks::Register(20, &WriteBody, &ReadTwoWords, &Restored));
  ASSERT_TRUE(SaveGame::Save(Path(), SaveGame::kFileHeaderVersion));
  const std::vector<uint8_t> file = Get();

  kit::SavedGameDesc want;
  want.record = kit::DemoGameRecord();
  want.blocks[5] = g_blockBody;
  want.blocks[20] = g_blockBody;
  want.withContinuity = true;  // the generators as constructed, nothing registered
  EXPECT_EQ(file, kit::BuildSavedGame(want));

  Z_ByteReader in(file.data(), file.size());
  uint32_t magic = 0, tag = 0, bits = 0, version = 0;
  in.ReadU32(magic);
  in.ReadU32(tag);
  in.ReadU32(bits);
  in.ReadU32(version);
  EXPECT_EQ(std::memcmp(file.data(), "ZRVKKSTV", 8), 0);
  EXPECT_EQ(bits, 0x3F81480Au);
  EXPECT_EQ(version, 8u);
  in.Skip(16);
  // The table: version 13, then the first group's six words and its marker.
  const uint64_t tableAt = in.Tell();
  uint32_t words[7] = {};
  for (uint32_t& w : words) in.ReadU32(w);
  EXPECT_EQ(std::vector<uint32_t>(words, words + 7), (std::vector<uint32_t>{13, 2, 2, 4, 2, 2, 2}));
  uint64_t marker = 0;
  in.ReadU64(marker);
  EXPECT_EQ(marker, tableAt + 28);
  // Capacities follow the 672 bytes of the table.
  in.Seek(tableAt + SaveGameHeader::kStoredSize);
  uint32_t caps[6] = {};
  for (uint32_t& c : caps) in.ReadU32(c);
  EXPECT_EQ(std::vector<uint32_t>(caps, caps + 6), (std::vector<uint32_t>{10, 85, 64, 3, 9, 20}));
  // The file ends with the continuity record's trailer, which names where
  // the record starts: right after the last block's marker.
  uint64_t start = 0;
  std::memcpy(&start, file.data() + file.size() - 8, 8);
  EXPECT_EQ(std::memcmp(file.data() + file.size() - 16, "KCNT\x01\0\0\0", 8), 0);
  uint64_t last = 0;
  std::memcpy(&last, file.data() + start - 8, 8);
  EXPECT_EQ(last, start - 8);
  EXPECT_EQ(std::memcmp(file.data() + start, "KCNT", 4), 0);
  // The table is released after the save.
  EXPECT_EQ(SaveGameHeader::current, nullptr);
}

TEST_F(SaveGameFile, AWrittenFileLoadsBackBlockByBlock) {
  g_blockBody = TwoWords(11, 22);
  SaveGameBlocks::Register(12, &WriteBody, &ReadTwoWords, &Restored);
  ASSERT_TRUE(SaveGame::Save(Path(), 1.5f));
  ASSERT_TRUE(SaveGame::Load(Path()));
  // Every block was parsed before the load began; none restored yet.
  EXPECT_EQ(g_read[0], 11u);
  EXPECT_EQ(g_restores, 0);
  EXPECT_TRUE(SaveGame::LastLoadFailure().empty());
  EXPECT_EQ(g_shell.commits, 1);
  EXPECT_EQ(g_shell.reloads, 1);
  EXPECT_EQ(g_shell.scratchMode, 2u);
  EXPECT_TRUE(SaveGame::IsLoading());
  EXPECT_EQ(SaveGame::FileHeaderVersion(), 1.5f);
  EXPECT_EQ(SaveGameHeader::Word(30), 24u);
  for (uint32_t block : kit::SavedGameBlockOrder()) {
    bool restored = true;
    ASSERT_TRUE(SaveGame::ReadSavedBlock(block, restored)) << block;
    EXPECT_EQ(restored, block == 12) << block;
  }
  EXPECT_EQ(g_read[0], 11u);
  EXPECT_EQ(g_read[1], 22u);
  EXPECT_EQ(g_restores, 1);
  EXPECT_TRUE(SaveGame::EndSavedGameLoad());
  EXPECT_EQ(g_shell.resumes, 1);
  ExpectIdle();
}

TEST_F(SaveGameFile, BlocksAreReadOnlyInFileOrder) {
  Put(kit::BuildSavedGame({}));
  ASSERT_TRUE(SaveGame::Load(Path()));
  bool restored = false;
  EXPECT_FALSE(SaveGame::ReadSavedBlock(1, restored));  // block 0 comes first
  SaveGame::CloseSavedGame();
  ASSERT_TRUE(SaveGame::Load(Path()));
  for (uint32_t block : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) ASSERT_TRUE(SaveGame::ReadSavedBlock(block, restored));
  EXPECT_FALSE(SaveGame::ReadSavedBlock(7, restored));  // 7 comes after 13
  // Outside a load no block can be read.
  SaveGame::CloseSavedGame();
  EXPECT_FALSE(SaveGame::ReadSavedBlock(0, restored));
}

TEST_F(SaveGameFile, OlderTablesLeaveTheWordsTheyLackZero) {
  struct Case {
    uint32_t table;
    std::vector<uint32_t> present, absent;
  };
  const Case cases[] = {
      {1, {0, 30, 133}, {5, 25, 26, 41, 40, 42, 72, 78, 79, 98, 111, 112, 131}},
      {2, {98, 131}, {5, 72, 111, 112}},
      {4, {72, 111, 112}, {5, 73, 40}},
      {8, {40, 42, 73, 76, 77}, {5, 41, 25, 26, 78, 79}},
      {12, {5, 25, 26, 78, 79}, {41}},
      {13, {41}, {24}},
  };
  for (const Case& c : cases) {
    kit::SavedGameDesc d;
    d.tableVersion = c.table;
    // Words written with values other than this program's show that each
    // lands in its own slot.
    for (uint32_t w = 0; w < 134; ++w) d.tableWords[w] = 1000 + w;
    d.record.version = 2;
    d.tableWords.erase(7);
    d.tableWords.erase(8);
    Put(kit::BuildSavedGame(d));
    ASSERT_TRUE(SaveGame::Load(Path())) << c.table;
    for (uint32_t w : c.present) EXPECT_EQ(SaveGameHeader::Word(w), 1000 + w) << c.table << " word " << w;
    for (uint32_t w : c.absent) EXPECT_EQ(SaveGameHeader::Word(w), 0u) << c.table << " word " << w;
    ASSERT_TRUE(WalkAllBlocks()) << c.table;
    SaveGame::CloseSavedGame();
  }
}

TEST_F(SaveGameFile, BadHeadersAndTablesAreRefusedWithoutTouchingTheGame) {
  struct Case {
    const char* what;
    kit::SavedGameDesc desc;
  };
  std::vector<Case> cases;
  for (uint32_t v : {0u, 9u}) cases.push_back({"save version", {}}), cases.back().desc.saveVersion = v;
  for (uint32_t v : {0u, 14u}) cases.push_back({"table version", {}}), cases.back().desc.tableVersion = v;
  for (const Case& c : cases) {
    Put(kit::BuildSavedGame(c.desc));
    EXPECT_FALSE(SaveGame::Load(Path())) << c.what;
    ExpectIdle();
  }
  // A table marker one off, and a magic or tag of another file.
  std::vector<uint8_t> bytes = kit::BuildSavedGame({});
  std::vector<uint8_t> marker = bytes;
  marker[32 + 28] ^= 1;
  std::vector<uint8_t> magic = bytes;
  magic[0] = 'X';
  std::vector<uint8_t> tag = bytes;
  tag[7] = 'X';
  for (const auto* b : {&marker, &magic, &tag}) {
    Put(*b);
    EXPECT_FALSE(SaveGame::Load(Path()));
    ExpectIdle();
  }
  EXPECT_EQ(g_shell.commits, 0);
  EXPECT_EQ(g_shell.reloads, 0);
  EXPECT_TRUE(g_shell.messages.empty());
  // A missing file.
  EXPECT_FALSE(SaveGame::Load(Path("Missing")));
}

TEST_F(SaveGameFile, SaveVersionsOneToEightLoadAndOnlyTheProfileOfTheirGuidLoadsSixToEight) {
  for (uint32_t version = 1; version <= 8; ++version) {
    for (bool otherProfile : {false, true}) {
      kit::SavedGameDesc d;
      d.saveVersion = version;
      d.headerVersion = 1.25f;  // another header version loads as well
      if (otherProfile) d.guid[3] ^= 0xFF;
      // Block 20's body is read only from version 4 on; 2..4 have the gap before it.
      d.blocks[20] = TwoWords(version, 99);
      SaveGameBlocks::Register(20, nullptr, &ReadTwoWords, &Restored);
      g_read[0] = 0;
      g_shell.messages.clear();
      Put(kit::BuildSavedGame(d));
      const bool refused = otherProfile && version >= 6;
      ASSERT_EQ(SaveGame::Load(Path()), !refused) << version << " " << otherProfile;
      if (refused) {
        EXPECT_EQ(g_shell.messages, std::vector<uint32_t>{500});
        ExpectIdle();
        continue;
      }
      EXPECT_TRUE(g_shell.messages.empty());
      EXPECT_EQ(SaveGame::SaveVersion(), version);
      EXPECT_TRUE(WalkAllBlocks()) << version;
      EXPECT_EQ(g_read[0], version >= 4 ? version : 0u) << version;
      SaveGame::CloseSavedGame();
      ExpectIdle();
    }
  }
}

TEST_F(SaveGameFile, NeitherSavesNorLoadsWhileSavingIsNotAllowed) {
  Put(kit::BuildSavedGame({}));
  const std::vector<uint8_t> before = Get();
  SaveGame::EnableSaveLoad(false);
  EXPECT_FALSE(SaveGame::Save(Path(), SaveGame::kFileHeaderVersion));
  EXPECT_FALSE(SaveGame::Load(Path()));
  EXPECT_EQ(Get(), before);
  EXPECT_EQ(g_shell.commits, 0);
  SaveGame::EnableSaveLoad(true);
  EXPECT_TRUE(SaveGame::Load(Path()));
}

TEST_F(SaveGameFile, AFailedSaveLeavesTheEarlierFileAsItWasAndNoOtherFile) {
  Put({1, 2, 3, 4});
  // A block writer that fails.
  SaveGameBlocks::Register(9, &FailWrite, nullptr, nullptr);
  EXPECT_FALSE(SaveGame::Save(Path(), SaveGame::kFileHeaderVersion));
  EXPECT_EQ(Get(), (std::vector<uint8_t>{1, 2, 3, 4}));
  EXPECT_EQ(SaveGameHeader::current, nullptr);
  // The disk filling up in the middle of the file.
  SaveGameBlocks::ClearAll();
  {
    FileSizeLimit limit(700);
    EXPECT_FALSE(SaveGame::Save(Path(), SaveGame::kFileHeaderVersion));
  }
  EXPECT_EQ(Get(), (std::vector<uint8_t>{1, 2, 3, 4}));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(root_ / "Saves" / "Demo")) names.push_back(e.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"Slot"});
  // A folder where the file would go.
  fs::create_directories(root_ / "Saves" / "Demo" / "Folder");
  EXPECT_FALSE(SaveGame::Save(Path("Folder"), SaveGame::kFileHeaderVersion));
}

// Every cut of a file, the continuity record's included, is refused by the
// parse walk before the load begins: nothing is committed or restored, and
// the reason names where the walk stopped.
TEST_F(SaveGameFile, EveryCutOfAFileIsRefusedBeforeTheLoadBegins) {
  kit::SavedGameDesc d;
  d.blocks[3] = TwoWords(1, 2);
  d.blocks[20] = TwoWords(3, 4);
  d.withContinuity = true;
  const std::vector<uint8_t> whole = kit::BuildSavedGame(d);
  SaveGameBlocks::Register(3, nullptr, &ReadTwoWords, &Restored);
  SaveGameBlocks::Register(20, nullptr, &ReadTwoWords, &Restored);
  kit::SavedGameDesc plain = d;
  plain.withContinuity = false;
  const size_t continuityAt = kit::BuildSavedGame(plain).size();
  for (size_t size = 0; size < whole.size(); ++size) {
    // Only a file cut exactly after block 20's marker is whole: it has no
    // record. Within the record's generators, whose words the walk reads
    // alike, every 37th cut stands for the others.
    const bool dense = size < continuityAt + 64 || size + 64 >= whole.size();
    if (size == continuityAt || (!dense && size % 37 != 0)) continue;
    EXPECT_FALSE(SaveGame::LoadImage(std::vector<uint8_t>(whole.begin(), whole.begin() + long(size)))) << size;
    EXPECT_FALSE(SaveGame::LastLoadFailure().empty()) << size;
    ExpectIdle();
  }
  EXPECT_EQ(g_shell.commits, 0);
  EXPECT_EQ(g_shell.reloads, 0);
  EXPECT_EQ(g_restores, 0);
  Put(std::vector<uint8_t>(whole.begin(), whole.begin() + long(continuityAt)));
  ASSERT_TRUE(SaveGame::Load(Path()));
  EXPECT_FALSE(SaveGameContinuity::Present());
  SaveGame::CloseSavedGame();
  Put(whole);
  ASSERT_TRUE(SaveGame::Load(Path()));
  EXPECT_TRUE(SaveGameContinuity::Present());
  EXPECT_TRUE(WalkAllBlocks());
  EXPECT_EQ(g_restores, 2);
}

TEST_F(SaveGameFile, ABlockThatReadsAWordTooFewIsRefusedAtItsMarker) {
  kit::SavedGameDesc d;
  d.blocks[11] = TwoWords(1, 2);
  Put(kit::BuildSavedGame(d));
  SaveGameBlocks::Register(11, nullptr, &ReadOneWord, &Restored);
  EXPECT_FALSE(SaveGame::Load(Path()));
  const std::string& why = SaveGame::LastLoadFailure();
  EXPECT_NE(why.find("saved game " + std::string(Path().GetNarrow()) + ": block 11, offset "), std::string::npos) << why;
  EXPECT_NE(why.find(": the closing marker does not match"), std::string::npos) << why;
  ExpectIdle();
  // A block without a parse while the file holds its records fails at its
  // marker as well.
  SaveGameBlocks::ClearAll();
  EXPECT_FALSE(SaveGame::Load(Path()));
  EXPECT_NE(SaveGame::LastLoadFailure().find("block 11,"), std::string::npos);
  EXPECT_EQ(g_shell.commits, 0);
}

// A restore that finds the built battle does not fit its records fails the
// load at that block's step, naming the block.
TEST_F(SaveGameFile, ARestoreThatFailsNamesItsBlock) {
  kit::SavedGameDesc d;
  d.blocks[4] = TwoWords(1, 2);
  Put(kit::BuildSavedGame(d));
  SaveGameBlocks::Register(4, nullptr, &ReadTwoWords, &RestoreFails);
  ASSERT_TRUE(SaveGame::Load(Path()));
  EXPECT_FALSE(WalkAllBlocks());
  EXPECT_NE(SaveGame::LastLoadFailure().find("block 4, offset "), std::string::npos) << SaveGame::LastLoadFailure();
}

TEST_F(SaveGameFile, CapacitiesHoldForTheLoadOnlyAndAFailedFirstPartKeepsTheOldOnes) {
  kit::SavedGameDesc d;
  d.capacities = {8, 1, 2, 3, 4, 5};
  Put(kit::BuildSavedGame(d));
  ASSERT_TRUE(SaveGame::Load(Path()));
  EXPECT_EQ(SaveGame::Capacity(0), 8u);
  EXPECT_EQ(SaveGame::Capacity(5), 5u);
  SaveGame::CloseSavedGame();
  ExpectIdle();
  // A record that does not end where the game-record block's marker says.
  std::vector<uint8_t> bytes = kit::BuildSavedGame(d);
  bytes.insert(bytes.begin() + 32 + SaveGameHeader::kStoredSize + 24 + 10, 0);
  Put(bytes);
  EXPECT_FALSE(SaveGame::Load(Path()));
  ExpectIdle();
  EXPECT_EQ(g_shell.commits, 1);
}

TEST_F(SaveGameFile, SavePathsAreBareNamesUnderTheProfilesFolder) {
  Z_FixedString<260> path;
  ASSERT_TRUE(SaveGame::BuildSaveGamePath(Z_FixedString<260>("QuickSave"), path));
  const std::string host = platform::ResolvePath(path.GetNarrow());
  EXPECT_EQ(host, (root_ / "Saves" / "Demo" / "QuickSave").string());
  for (const char* bad : {"", "..", "a\\b", "a/b", "C:x", "."}) {
    EXPECT_FALSE(SaveGame::BuildSaveGamePath(Z_FixedString<260>(bad), path)) << bad;
    EXPECT_TRUE(path.IsEmpty());
  }
}

// The reload aid names where the continuity record first differs from the
// file: the offset in the file of the first byte written otherwise.
uint32_t g_sectionWord = 0;
void WriteSectionWord(Z_ByteWriter& out) { out.WriteU32(g_sectionWord); }
bool ParseSectionWord(Z_ByteReader& in) { return in.ReadU32(g_read[0]); }
bool RestoreSectionWord() { return true; }

TEST_F(SaveGameFile, TheReloadAidNamesTheOffsetWhereTheContinuityRecordDiffers) {
  SaveGameContinuity::Section section;
  section.id = 0x54534554u;
  section.write = &WriteSectionWord;
  section.parse = &ParseSectionWord;
  section.restore = &RestoreSectionWord;
  ASSERT_TRUE(SaveGameContinuity::RegisterSection(section));
  g_sectionWord = 0xC0DEFACEu;
  ASSERT_TRUE(SaveGame::Save(Path(), 1.5f));
  const std::vector<uint8_t> file = Get();
  const uint8_t word[4] = {0xCE, 0xFA, 0xDE, 0xC0};
  const auto at = std::search(file.begin(), file.end(), word, word + 4);
  ASSERT_NE(at, file.end());
  const std::vector<std::pair<uint32_t, std::string>> cases = {
      {0xC0DEFACEu, "continuity record same"},
      {0xC0DEFACFu, "continuity record differs at offset " + std::to_string(at - file.begin())},
  };
  for (const auto& [value, line] : cases) {
    SaveGame::KeepLoadedBytes();
    ASSERT_TRUE(SaveGame::Load(Path()));
    ASSERT_TRUE(WalkAllBlocks());
    ASSERT_TRUE(SaveGame::EndSavedGameLoad());
    ASSERT_TRUE(SaveGame::HoldsLoadedBytes());
    g_sectionWord = value;
    static std::vector<std::string> lines;
    lines.clear();
    SaveGame::CompareLoadedBlocks([](const char* text) { lines.emplace_back(text); });
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), line);
  }
  SaveGameContinuity::ClearAll();
}

}  // namespace
