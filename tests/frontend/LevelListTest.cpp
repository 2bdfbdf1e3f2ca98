#include "frontend/LevelList.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "database/Database.h"
#include "foundation/Z_File.h"
#include "foundation/Z_Random.h"
#include "foundation/Z_TextTable.h"
#include "platform/BaseFolder.h"
#include "platform/GfxRecordingSystem.h"
#include "platform/PackedBlock.h"
#include "render/Z_Rasterizer.h"
#include "render/Z_TextureManager.h"
#include "scene/SynchronisedRandoms.h"
#include "tests/render/KitArchiveFile.h"
#include "tests/render/RasterizerTestSupport.h"
#include "tools/kit/KitDatabase.h"
#include "tools/kit/QvxWriter.h"
#include "tools/kit/TextTableWriter.h"
#include "ui/UITextList.h"
#include "ui/UITextListItem.h"

namespace fs = std::filesystem;

namespace {

// The maps of these tests are stand-ins: "MAP" and the index of a header in
// this table (the map file format has tests of its own). Anything else has no
// header.
std::vector<LevelHeader> gLevelHeaders;

bool StandInReader(const uint8_t* data, uint64_t size, LevelHeader& out) {
  if (size < 4 || data[0] != 'M' || data[1] != 'A' || data[2] != 'P' || data[3] >= gLevelHeaders.size()) return false;
  out = gLevelHeaders[data[3]];
  return true;
}

LevelHeader LevelHeaderOf(const char16_t* name, uint32_t players, uint16_t types = 0x1F, int32_t nameId = -1) {
  LevelHeader h;
  h.name = name;
  h.maxPlayers = players;
  h.gameTypeBits = types;
  h.nameTextId = nameId;
  h.preview.assign(128 * 128, 0);
  return h;
}

std::vector<uint8_t> StandInMap(const LevelHeader& h, size_t bodyBytes = 0) {
  gLevelHeaders.push_back(h);
  std::vector<uint8_t> bytes = {'M', 'A', 'P', uint8_t(gLevelHeaders.size() - 1)};
  for (size_t i = 0; i < bodyBytes; ++i) bytes.push_back(uint8_t(i * 7 + 3));
  return bytes;
}

std::string LevelText(const Z_String& s) { return s.GetNarrow(); }

std::vector<std::string> ListedLevelPaths() {
  std::vector<std::string> out;
  for (int32_t i = 0; i < LevelList::Count(); ++i) out.push_back(LevelText(LevelList::PathAt(i)));
  return out;
}

int32_t gLevelOpens = 0;
void CountLevelOpen(const Z_String&, Z_Archive*, int32_t) { ++gLevelOpens; }

class LevelListTest : public testing::Test {
 protected:
  void SetUp() override {
    ErrorLog::Install();
    Z_Rasterizer::SetSystem(new platform::GfxRecordingSystem());
    Z_DisplaySettings settings;
    settings.modeIndex = 0;
    ASSERT_TRUE(Z_Rasterizer::Init(settings, &window_));
    char name[] = "/tmp/vorns-levels-XXXXXX";
    root_ = mkdtemp(name);
    fs::create_directories(root_ + "/Levels/Multiplayer");
    platform::SetBaseFolder(root_ + "/");
    gLevelHeaders.clear();
    LevelList::Free();
    LevelList::headerReader = &StandInReader;
    // The map-name table (19): name id 1 has a text, id 2 none.
    kit::QvxWriter text;
    while (text.Count() < LevelList::kMapTextTable) text.AddAbsent();
    text.Add(u"", u"MapNames.txt", kit::BuildTextTable({{1, u"Beta Land"}}), true);
    texts_ = std::make_unique<KitArchiveFile>(text);
    Z_TextTable::PreparePool();
    Z_TextTable::InitCache(LevelList::kMapTextTable + 1, texts_->Handle());
  }
  void TearDown() override {
    LevelList::Free();
    LevelList::headerReader = nullptr;
    LevelList::levelArchive = nullptr;
    Z_File::SetOpenObserver(nullptr);
    Database::Instance().Clear();
    Z_TextTable::FreeCache();
    Z_TextTable::PreparePool();
    texts_.reset();
    archive_.reset();
    Z_Rasterizer::Kill();
    platform::SetBaseFolder("");
    fs::remove_all(root_);
  }
  void Write(const std::string& relative, const std::vector<uint8_t>& bytes) {
    std::ofstream(root_ + "/" + relative, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  void Rows(const std::vector<std::pair<const char16_t*, int32_t>>& rows) {
    kit::KitDatabase db;
    for (const auto& [path, word] : rows) {
      if (!path) {
        db.AddAbsent<17>();
        continue;
      }
      auto& row = db.Add<17>();
      row.name = path;
      row.value1 = DatabaseValue::FromInt(word);
    }
    const std::vector<uint8_t> bytes = db.TableBytes(17);
    ASSERT_TRUE(Database::Instance().ReadTable(17, bytes.data(), bytes.size()));
  }
  void Archive(const std::vector<std::pair<const char16_t*, std::vector<uint8_t>>>& maps) {
    kit::QvxWriter w;
    for (const auto& [name, bytes] : maps) w.Add(u"Levels", name, bytes, true);
    archive_ = std::make_unique<KitArchiveFile>(w);
    LevelList::levelArchive = archive_->Get();
  }
  // A list control of rows tall enough for `rows` lines.
  static void SizeForRows(UITextList& list, uint32_t rows) {
    list.SetRowHeight(0.05f);
    list.SetTextHeight(0.04f);
    list.SetSize(0.5f, 0.05f * float(rows));
  }

  int window_ = 0;
  std::string root_;
  std::unique_ptr<KitArchiveFile> texts_, archive_;
};

// Disk maps in name order, then the level table's maps that are not listed
// yet (letter case ignored); a header that does not read, names nobody or
// has a player count outside 2..8 drops its map.
TEST_F(LevelListTest, BuildsFromTheFolderAndTheLevelTable) {
  Write("Levels/Alpha.ksv", StandInMap(LevelHeaderOf(u"Alpha", 4, 0x05)));
  Write("Levels/Beta.ksv", StandInMap(LevelHeaderOf(u"beta header", 3, 0x1F, 1)));
  Write("Levels/Zero.ksv", StandInMap(LevelHeaderOf(u"Zero", 2, 0x1F, 0)));
  Write("Levels/Missing.ksv", StandInMap(LevelHeaderOf(u"Missing", 8, 0x1F, 2)));
  Write("Levels/One.ksv", StandInMap(LevelHeaderOf(u"One", 1)));
  Write("Levels/Nine.ksv", StandInMap(LevelHeaderOf(u"Nine", 9)));
  Write("Levels/Garbage.ksv", std::vector<uint8_t>(300, 7));
  Write("Levels/Nameless.ksv", StandInMap(LevelHeaderOf(u"", 4)));
  Write("Levels/Other.txt", StandInMap(LevelHeaderOf(u"Other", 4)));
  Write("Levels/Multiplayer/Duel.ksv", StandInMap(LevelHeaderOf(u"Duel", 2, 0x08)));
  Archive({{u"Archived.ksv", StandInMap(LevelHeaderOf(u"Archived", 6))},
           {u"Tutorial.ksv", StandInMap(LevelHeaderOf(u"Tutorial", 2))},
           {u"Unset.ksv", StandInMap(LevelHeaderOf(u"Unset", 2))},
           {u"Alpha.ksv", StandInMap(LevelHeaderOf(u"Alpha in the archive", 5))}});
  Rows({{u"Levels\\ALPHA.KSV", 1},
        {nullptr, 0},
        {u"Levels\\Multiplayer\\Duel.ksv", 1},
        {u"Levels\\Unset.ksv", 0},
        {u"Levels\\Archived.ksv", 1},
        {u"Levels\\NotAnywhere.ksv", 1}});
  const uint32_t texturesBefore = Z_TextureManager::ActiveCount();

  LevelList::Build();
  const std::vector<std::string> expected = {"Alpha.ksv", "Beta.ksv", "Missing.ksv", "Zero.ksv", "Duel.ksv",
                                             "Archived.ksv"};
  EXPECT_EQ(ListedLevelPaths(), expected);
  EXPECT_EQ(Z_TextureManager::ActiveCount(), texturesBefore + expected.size());
  // From disk, not from the archive's copy.
  EXPECT_EQ(LevelList::At(0)->maxPlayers, 4u);
  const uint8_t alphaTypes[5] = {1, 0, 1, 0, 0};
  EXPECT_TRUE(std::equal(alphaTypes, alphaTypes + 5, LevelList::At(0)->gameTypes));
  const uint8_t duelTypes[5] = {0, 0, 0, 1, 0};
  EXPECT_TRUE(std::equal(duelTypes, duelTypes + 5, LevelList::At(4)->gameTypes));
  // Display names: the table's text, else (id 0 or no text) the header's name.
  EXPECT_EQ(LevelText(LevelList::NameAt(1)), "Beta Land");
  EXPECT_EQ(LevelText(LevelList::NameAt(2)), "Missing");
  EXPECT_EQ(LevelText(LevelList::NameAt(3)), "Zero");
  // Maps without a row are never listed, but they open.
  Z_File file;
  EXPECT_TRUE(LevelList::OpenLevelFile(Z_String(u"Tutorial.ksv"), file));
  file.Close();

  // Freed and built again: the same maps, and no preview left behind.
  LevelList::Free();
  EXPECT_FALSE(LevelList::IsBuilt());
  EXPECT_EQ(Z_TextureManager::ActiveCount(), texturesBefore);
  LevelList::Build();
  EXPECT_EQ(ListedLevelPaths(), expected);
  LevelList::Free();
  EXPECT_EQ(Z_TextureManager::ActiveCount(), texturesBefore);
}

// Queries build the list first; the level list of an empty folder is empty.
TEST_F(LevelListTest, QueriesBuildTheListAndAnEmptyListAnswersNothing) {
  EXPECT_FALSE(LevelList::IsBuilt());
  EXPECT_EQ(LevelList::Count(), 0);
  EXPECT_TRUE(LevelList::IsBuilt());
  EXPECT_EQ(LevelList::First(), nullptr);
  EXPECT_TRUE(LevelList::PathForName(Z_String(u"Any")).IsEmpty());
  EXPECT_EQ(LevelList::RandomLevelIndex(-1, 0), -1);
  Write("Levels/Alpha.ksv", StandInMap(LevelHeaderOf(u"Alpha", 4)));
  LevelList::Rebuild();
  EXPECT_EQ(LevelList::Count(), 1);
}

// The header's 5-6-5 pixels become opaque 8-bit colours in the preview.
TEST_F(LevelListTest, PreviewsConvertTheHeadersPixels) {
  LevelHeader h = LevelHeaderOf(u"Colours", 2);
  h.preview[0] = 0xF800;
  h.preview[1] = 0x07E0;
  h.preview[128] = 0x001F;
  h.preview[128 * 128 - 1] = 0xFFFF;
  Write("Levels/Colours.ksv", StandInMap(h));
  LevelHeader small = LevelHeaderOf(u"Small picture", 2);
  small.preview.resize(10);
  Write("Levels/Small.ksv", StandInMap(small));
  ASSERT_EQ(LevelList::Count(), 2);
  EXPECT_EQ(LevelList::At(1)->preview, 0u) << "listed without a preview";
  Z_Texture* t = Z_TextureManager::GetTexture(LevelList::At(0)->preview);
  ASSERT_NE(t, nullptr);
  Z_Texture::LockedRect rect;
  ASSERT_TRUE(t->Lock(0, rect, true));
  auto pixel = [&](uint32_t x, uint32_t y) {
    return reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(rect.bits) + y * rect.pitch)[x];
  };
  EXPECT_EQ(pixel(0, 0), 0xFFF80000u);
  EXPECT_EQ(pixel(1, 0), 0xFF00FC00u);
  EXPECT_EQ(pixel(0, 1), 0xFF0000F8u);
  EXPECT_EQ(pixel(127, 127), 0xFFF8FCF8u);
  EXPECT_EQ(pixel(5, 5), 0xFF000000u);
  t->Unlock();
}

// Lookups by file name (any case) and display name, positions outside the
// list, and the levels folder cut out of a path.
TEST_F(LevelListTest, LookupsByPathNameAndPosition) {
  Write("Levels/Alpha.ksv", StandInMap(LevelHeaderOf(u"Alpha", 4)));
  Write("Levels/Beta.ksv", StandInMap(LevelHeaderOf(u"Beta", 2)));
  EXPECT_EQ(LevelList::IndexOfPath(Z_String(u"bEtA.KSV")), 1);
  EXPECT_EQ(LevelList::IndexOfPath(Z_String(u"Gamma.ksv")), -1);
  EXPECT_EQ(LevelList::IndexOfName(Z_String(u"ALPHA")), 0);
  EXPECT_EQ(LevelText(LevelList::PathForName(Z_String(u"beta"))), "Beta.ksv");
  EXPECT_EQ(LevelText(LevelList::PathForName(Z_String(u"Unknown"))), "Alpha.ksv");
  EXPECT_EQ(LevelText(LevelList::NameForPath(Z_String(u"BETA.ksv"))), "Beta");
  EXPECT_TRUE(LevelList::NameForPath(Z_String(u"Gamma.ksv")).IsEmpty());
  for (int32_t bad : {-1, 2, 1000}) {
    EXPECT_TRUE(LevelList::PathAt(bad).IsEmpty()) << bad;
    EXPECT_TRUE(LevelList::NameAt(bad).IsEmpty()) << bad;
    EXPECT_EQ(LevelList::At(bad), nullptr) << bad;
    EXPECT_EQ(LevelList::GetChecksum(bad), nullptr) << bad;
  }
  EXPECT_EQ(LevelList::IndexOf(LevelList::At(1)), 1);
  EXPECT_EQ(LevelList::IndexOf(nullptr), -1);
  int32_t cursor = -1;
  std::vector<std::string> walked;
  for (const LevelInfo* l = LevelList::FirstNode(cursor); l; l = LevelList::NextNode(cursor))
    walked.push_back(LevelText(l->displayName));
  EXPECT_EQ(walked, (std::vector<std::string>{"Alpha", "Beta"}));
  EXPECT_EQ(LevelList::First(), LevelList::At(0));
  EXPECT_EQ(LevelList::Next(), LevelList::At(1));
  EXPECT_EQ(LevelList::Next(), nullptr);
  EXPECT_EQ(LevelList::Next(), nullptr);

  const std::string prefix = platform::BaseFolder() + "Levels\\";
  const std::string twice = prefix + "A.ksv;" + prefix + "B.ksv";
  EXPECT_EQ(LevelText(LevelList::RelativePath(Z_String(twice.c_str()))), "A.ksv;B.ksv");
  EXPECT_EQ(LevelText(LevelList::RelativePath(Z_String(u"Other\\C.ksv"))), "Other\\C.ksv");
}

// Only bare names open, each looked up in the two folders and the archive.
TEST_F(LevelListTest, OpensBareNamesOnly) {
  Write("Levels/Alpha.ksv", StandInMap(LevelHeaderOf(u"Alpha", 4)));
  Write("Levels/Multiplayer/Duel.ksv", StandInMap(LevelHeaderOf(u"Duel", 2)));
  Archive({{u"Archived.ksv", StandInMap(LevelHeaderOf(u"Archived", 2))}});
  const std::string absolute = root_ + "/Levels/Alpha.ksv";
  const std::string longName = std::string(256, 'a') + ".ksv";
  struct Case {
    std::string name;
    bool opens;
  } cases[] = {{"alpha.KSV", true},      {"Duel.ksv", true},          {"Archived.ksv", true},
               {"Gamma.ksv", false},     {absolute, false},           {"..\\Levels\\Alpha.ksv", false},
               {"Multiplayer\\Duel.ksv", false}, {"C:Alpha.ksv", false}, {"..", false},
               {"", false},              {longName, false}};
  for (const Case& c : cases) {
    Z_File file;
    EXPECT_EQ(LevelList::OpenLevelFile(Z_String(c.name.c_str()), file), c.opens) << c.name;
    file.Close();
  }
  // A name over 259 characters is neither opened nor listed, never cut.
  EXPECT_EQ(LevelList::IndexOfPath(Z_String(longName.c_str())), -1);
}

// The checksum is the whole file's CRC-32, read in blocks once and kept; a
// file that cannot be read or is 4 GiB or more gives none and keeps nothing.
TEST_F(LevelListTest, ChecksumsAreStreamedOnceAndCached) {
  const std::vector<uint8_t> bytes = StandInMap(LevelHeaderOf(u"Big", 4), 200000);
  Write("Levels/Big.ksv", bytes);
  Write("Levels/Huge.ksv", StandInMap(LevelHeaderOf(u"Huge", 4)));
  Write("Levels/Gone.ksv", StandInMap(LevelHeaderOf(u"Gone", 4)));
  ASSERT_EQ(LevelList::Count(), 3);
  fs::resize_file(root_ + "/Levels/Huge.ksv", uint64_t(1) << 32);
  gLevelOpens = 0;
  Z_File::SetOpenObserver(&CountLevelOpen);
  const LevelInfo* big = LevelList::GetChecksum(0);
  ASSERT_NE(big, nullptr);
  EXPECT_EQ(big->checksum, platform::Crc32(bytes.data(), bytes.size()));
  EXPECT_EQ(big->fileSize, bytes.size());
  EXPECT_TRUE(big->checksumKnown);
  EXPECT_EQ(LevelList::GetChecksum(0), big);
  EXPECT_EQ(gLevelOpens, 1);
  EXPECT_EQ(LevelList::GetChecksum(2), nullptr) << "4 GiB";
  EXPECT_FALSE(LevelList::At(2)->checksumKnown);
  fs::remove(root_ + "/Levels/Gone.ksv");
  EXPECT_EQ(LevelList::GetChecksum(1), nullptr);
  EXPECT_FALSE(LevelList::At(1)->checksumKnown);
  Write("Levels/Gone.ksv", {'M', 'A', 'P', 2});
  const LevelInfo* back = LevelList::GetChecksum(1);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->fileSize, 4u);
}

// Random levels come from the list's own generator: the exact player count,
// else the next count that has one; nothing drawn when no level fits.
TEST_F(LevelListTest, RandomLevelsTakeTheNextCountAndNeverDrawForNone) {
  Write("Levels/A2.ksv", StandInMap(LevelHeaderOf(u"A2", 2, 0x01)));
  Write("Levels/B4.ksv", StandInMap(LevelHeaderOf(u"B4", 4, 0x02)));
  Write("Levels/C8.ksv", StandInMap(LevelHeaderOf(u"C8", 8, 0x02)));
  SynchronisedRandoms::Seed(11);
  const uint32_t general = SynchronisedRandoms::General().DrawCount();
  const uint32_t units = SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>().DrawCount();
  EXPECT_EQ(LevelList::RandomLevelIndex(7, 1), 2);
  EXPECT_EQ(LevelList::RandomLevelIndex(3, 0), -1) << "no level of 3 or more players has game type 0";
  EXPECT_EQ(LevelList::RandomLevelIndex(2, 0), 0);
  for (int i = 0; i < 20; ++i) {
    const int32_t any = LevelList::RandomLevelIndex(-1, 1);
    EXPECT_TRUE(any == 1 || any == 2) << any;
  }
  const uint32_t drawn = LevelList::LocalRandom().DrawCount();
  EXPECT_EQ(LevelList::RandomLevelIndex(9, 1), -1);
  EXPECT_EQ(LevelList::RandomLevelIndex(2, 4), -1);
  EXPECT_EQ(LevelList::RandomLevelIndex(2, 5), -1);
  EXPECT_EQ(LevelList::LocalRandom().DrawCount(), drawn);
  EXPECT_EQ(SynchronisedRandoms::General().DrawCount(), general);
  EXPECT_EQ(SynchronisedRandoms::Purpose<SynchronisedRandoms::kUnits>().DrawCount(), units);
}

// The control lists the game type's levels, fewest players first, then by
// text in exact case; a refill keeps the previous level, else one of its
// count, else a larger one, else the one with most players, scrolled into view.
TEST_F(LevelListTest, FillsAndSelectsAfterARefill) {
  Write("Levels/a.ksv", StandInMap(LevelHeaderOf(u"beta", 2, 0x01)));
  Write("Levels/b.ksv", StandInMap(LevelHeaderOf(u"Alpha", 2, 0x03)));
  Write("Levels/c.ksv", StandInMap(LevelHeaderOf(u"Zulu", 4, 0x03)));
  Write("Levels/d.ksv", StandInMap(LevelHeaderOf(u"Gamma", 6, 0x03)));
  Write("Levels/e.ksv", StandInMap(LevelHeaderOf(u"Delta", 3, 0x02)));
  Write("Levels/f.ksv", StandInMap(LevelHeaderOf(u"Eta", 8, 0x01)));
  Write("Levels/g.ksv", StandInMap(LevelHeaderOf(u"Theta", 8, 0x01)));
  Write("Levels/h.ksv", StandInMap(LevelHeaderOf(u"Omega", 2, 0x01)));
  UITextList list;
  LevelList::FillControl(list, 0);
  std::vector<std::string> lines;
  for (uint32_t i = 0; i < list.ItemCount(); ++i) {
    Z_String text;
    list.GetItemText(i, text);
    lines.push_back(LevelText(text) + "@" + std::to_string(list.ItemAt(i)->value));
  }
  // Upper case before lower case: "Omega" before "beta".
  EXPECT_EQ(lines, (std::vector<std::string>{"2 - Alpha@1", "2 - Omega@7", "2 - beta@0", "4 - Zulu@2",
                                             "6 - Gamma@3", "8 - Eta@5", "8 - Theta@6"}));
  struct Case {
    int32_t type, previous, line;
  } cases[] = {
      {1, 2, 2},   // still listed: Zulu
      {1, 0, 0},   // beta gone: the first other 2-player level
      {1, 5, 3},   // no 8-player level of type 1, none larger: the most players (Gamma)
      {0, 4, 3},   // Delta (3) gone: the first larger (Zulu)
      {0, -1, 5},  // no previous level: the most players, the first of equals
      {0, 99, 5},  // a stale position is no level
      {2, 1, -1},  // nothing listed
  };
  for (const Case& c : cases) {
    LevelList::FillControl(list, c.type);
    EXPECT_EQ(LevelList::SelectAfterRefill(list, c.previous), c.line) << c.type << " " << c.previous;
    EXPECT_EQ(list.FirstSelected(), c.line);
    EXPECT_EQ(list.verticalBar.GetValue(), 0.0f) << "every line fits";
  }
  // Scrolled: the line's index over the lines beyond the view, clamped to 0..1.
  SizeForRows(list, 2);
  LevelList::FillControl(list, 0);
  ASSERT_EQ(list.visibleRowCount, 2u);
  EXPECT_EQ(LevelList::SelectAfterRefill(list, 2), 3);
  EXPECT_FLOAT_EQ(list.verticalBar.GetValue(), 0.6f);
  EXPECT_EQ(LevelList::SelectAfterRefill(list, 6), 6);
  EXPECT_FLOAT_EQ(list.verticalBar.GetValue(), 1.0f);
  EXPECT_EQ(LevelList::SelectAfterRefill(list, 1), 0);
  EXPECT_FLOAT_EQ(list.verticalBar.GetValue(), 0.0f);
  EXPECT_EQ(LevelList::LineOfLevel(list, 3), 4);
  EXPECT_EQ(LevelList::LineOfLevel(list, 4), -1);
}

}  // namespace
