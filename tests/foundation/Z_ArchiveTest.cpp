/*
 * Writes small QVX archives with kit::QvxWriter, mounts them and compares what comes back with the
 * bytes that went in. A list of Source records is the expected truth: WriteArchive packs it in
 * order, so a position in the list is also the entry index. Archives are reached either as a local
 * Z_Archive through Load, or through the static Open, FromHandle and Close, which share counted
 * archives by path. That registry outlives a single test, so tests using it in the main process
 * close their handles again. The remaining tests cover damage, override folders, stale handles and
 * concurrent reads.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/Z_Archive.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileSystem.h"
#include "tests/foundation/ArchiveTestFolder.h"
#include "tools/kit/QvxWriter.h"

namespace {

// The same size and seed give the same bytes, so a test can build its expected data again instead
// of storing it. In each 64-byte stretch the first 40 bytes are noise and the other 24 repeat the
// stretch number: bytes 40 to 63 are 0, bytes 104 to 127 are 1. Below 41 bytes the result is noise
// alone.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::vector<uint8_t> v(n);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < n; ++i) {
    // Runs of repeats between noise, so implode has work to do.
    if (i % 64 < 40) {
      x = x * 1103515245u + 12345u;
      // Bits 16 to 23 are taken because the low bits of a generator that wraps at a power of two
      // repeat after very few steps.
      v[i] = static_cast<uint8_t>(x >> 16);
    } else {
      v[i] = static_cast<uint8_t>(i / 64);
    }
  }
  return v;
}

// An empty folder puts the entry at the archive's root, and nested folders are separated by
// backslashes. The packed flag is a request to the writer: empty data is stored even when it is
// set.
struct Source {
  std::u16string folder, name;
  std::vector<uint8_t> data;
  bool packed;
};

// The order matters: other tests open index 0 as the packed grass.tga and index 1 as the stored
// Rock.TGA. The sizes run from nothing through one byte to 70000, which no longer fits in 16 bits.
// The underscore lies between 'Z' and 'a' in ASCII, so its sort place among letters depends on
// which way case is folded.
std::vector<Source> Sources() {
  return {
      {u"Textures", u"grass.tga", Bytes(5000, 1), true},
      {u"Textures", u"Rock.TGA", Bytes(777, 2), false},
      {u"Models\\Units", u"archer.mdl", Bytes(70000, 3), true},
      {u"", u"readme.txt", Bytes(1, 4), true},
      {u"Sounds", u"empty.wav", {}, true},  // empty data is written stored
      {u"Sounds", u"_under.wav", Bytes(3, 5), false},
      {u"Textures", u"zebra.tga", std::vector<uint8_t>(20000, 'z'), true},
  };
}

// Host paths as the engine spells them once absolute.
std::string EnginePath(std::string path) {
  // Host paths use '/', while GetPath answers with '\', so expected paths are converted before
  // they are compared.
  for (char& ch : path) if (ch == '/') ch = '\\';
  return path;
}

// A root entry gets no leading backslash: the result is "readme.txt", not "\readme.txt", as
// GetEntryName spells it too.
std::u16string Join(const Source& s) { return s.folder.empty() ? s.name : s.folder + u"\\" + s.name; }

// Folds ASCII letters alone, which lie 32 apart ('g' is 0x67, 'G' is 0x47). Backslashes, dots and
// underscores pass through, so the folder structure of a name is kept.
std::u16string Upper(std::u16string s) {
  for (char16_t& c : s) if (c >= u'a' && c <= u'z') c = char16_t(c - 32);
  return s;
}

// Returns the host path of the written file. When a layout is passed, Build fills it with the
// offsets of the parts, which tests use to damage or cut chosen places.
std::string WriteArchive(const ArchiveTestFolder& dir, const std::string& name,
                         const std::vector<Source>& sources, kit::QvxLayout* layout = nullptr) {
  kit::QvxWriter w;
  for (const Source& s : sources) w.Add(s.folder, s.name, s.data, s.packed);
  return dir.Write(name, w.Build(layout));
}

// Reads from the current position, so the file must be freshly opened; after an earlier read,
// asking for the full size would run past the end. EXPECT is used because gtest's ASSERT macros
// work only in functions returning void.
std::vector<uint8_t> ReadAll(Z_File& f) {
  uint64_t size = 0;
  EXPECT_TRUE(f.GetSize(size));
  std::vector<uint8_t> out(size);
  EXPECT_TRUE(f.Read(out.data(), 1, static_cast<uint32_t>(size)));
  return out;
}

// The parameter is the flat argument of Load: true looks entries up by file name alone, false by
// folder and name.
class ArchiveTest : public ::testing::TestWithParam<bool> {};

// Every entry is found by name in any letter case and by index, and reads back
// whole as its source bytes, stored or packed.
TEST_P(ArchiveTest, EveryEntryReadsBackByNameAndIndex) {
  const bool flat = GetParam();
  ArchiveTestFolder dir;
  const std::vector<Source> sources = Sources();
  const std::string path = WriteArchive(dir, "Data.QVX", sources);
  Z_Archive archive;
  ASSERT_TRUE(archive.Load(Z_String(path.c_str()), flat));
  ASSERT_EQ(archive.GetEntryCount(), sources.size());
  for (size_t i = 0; i < sources.size(); ++i) {
    const Source& s = sources[i];
    SCOPED_TRACE(i);
    for (const std::u16string& name : {Join(s), Upper(Join(s))}) {
      // Starting from -1, which is no valid index, keeps a lookup that writes nothing from passing
      // as entry 0.
      int32_t index = -1;
      ASSERT_TRUE(archive.FindEntry(Z_String(name.c_str()), index));
      EXPECT_EQ(index, static_cast<int32_t>(i));
      EXPECT_TRUE(archive.Exists(Z_String(name.c_str())));
      Z_File f;
      ASSERT_TRUE(f.OpenInArchive(Z_String(name.c_str()), &archive));
      EXPECT_EQ(ReadAll(f), s.data);
    }
    Z_File f;
    ASSERT_TRUE(f.OpenArchiveEntry(static_cast<int32_t>(i), &archive));
    EXPECT_EQ(ReadAll(f), s.data);
    Z_FixedString<260> name;
    ASSERT_TRUE(f.GetName(name));
    EXPECT_EQ(std::u16string(name.GetWide()), Join(s));
    // The spare byte gives the empty entry a real buffer and checks that a buffer larger than the
    // entry is accepted. It is dropped again before the comparison.
    std::vector<uint8_t> whole(s.data.size() + 1);
    EXPECT_TRUE(archive.ReadEntry(static_cast<int32_t>(i), whole.data(), whole.size()));
    whole.pop_back();
    EXPECT_EQ(whole, s.data);
  }
  // Starts at 0 so that the -1 seen below must have been written by the failed lookup.
  int32_t index = 0;
  EXPECT_FALSE(archive.FindEntry(Z_String(u"Textures\\missing.tga"), index));
  EXPECT_EQ(index, -1);
  EXPECT_FALSE(archive.HasEntry(static_cast<int32_t>(sources.size())));
  EXPECT_FALSE(archive.HasEntry(-1));
}

INSTANTIATE_TEST_SUITE_P(FlatAndFoldered, ArchiveTest, ::testing::Bool());

// In a flat archive entry 1 is hidden from lookup by name: "Other\GRASS.tga" loses its folder and
// case and yields entry 0, the first grass.tga. It can still be opened by index.
TEST(Archive, FlatLookupIgnoresFoldersAndTheLowerIndexWins) {
  ArchiveTestFolder dir;
  const std::vector<Source> sources = {
      {u"Textures", u"grass.tga", Bytes(10, 1), false},
      {u"Other", u"grass.tga", Bytes(10, 2), false},
      {u"Other", u"stone.tga", Bytes(10, 3), false},
  };
  // One file is mounted in both modes, so differing answers come from the flat argument and not
  // from the data.
  const Z_String path(WriteArchive(dir, "Flat.QVX", sources).c_str());
  Z_Archive flat, foldered;
  ASSERT_TRUE(flat.Load(path, true));
  ASSERT_TRUE(foldered.Load(path, false));
  int32_t a = -1, b = -1;
  EXPECT_TRUE(flat.FindEntry(Z_String(u"Textures\\grass.tga"), a));
  EXPECT_TRUE(flat.FindEntry(Z_String(u"grass.tga"), b));
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 0);
  EXPECT_TRUE(flat.FindEntry(Z_String(u"Other\\GRASS.tga"), a));
  EXPECT_EQ(a, 0);
  EXPECT_TRUE(flat.FindEntry(Z_String(u"Nowhere\\stone.tga"), a));
  EXPECT_EQ(a, 2);
  // With folders the folder part counts.
  EXPECT_TRUE(foldered.FindEntry(Z_String(u"Other\\grass.tga"), a));
  EXPECT_EQ(a, 1);
  EXPECT_FALSE(foldered.FindEntry(Z_String(u"grass.tga"), a));
  EXPECT_FALSE(foldered.FindEntry(Z_String(u"Nowhere\\stone.tga"), a));
}

// Folder and name are both compared without case, so entries 1 and 2 are duplicates and 1 wins. A
// bare name matches root entries alone: "grass.tga" skips the two in Textures and gives 3, ahead
// of its duplicate 4.
TEST(Archive, WithFoldersTheLowerIndexWinsToo) {
  ArchiveTestFolder dir;
  const std::vector<Source> sources = {
      {u"Other", u"stone.tga", Bytes(10, 1), false},
      {u"Textures", u"grass.tga", Bytes(10, 2), false},
      {u"Textures", u"GRASS.tga", Bytes(10, 3), false},
      {u"", u"grass.tga", Bytes(10, 4), false},
      {u"", u"grass.tga", Bytes(10, 5), false},
  };
  Z_Archive foldered;
  ASSERT_TRUE(foldered.Load(Z_String(WriteArchive(dir, "Twice.QVX", sources).c_str()), false));
  int32_t index = -1;
  EXPECT_TRUE(foldered.FindEntry(Z_String(u"textures\\Grass.TGA"), index));
  EXPECT_EQ(index, 1);
  EXPECT_TRUE(foldered.FindEntry(Z_String(u"grass.tga"), index));
  EXPECT_EQ(index, 3);
}

TEST(Archive, EntryNamesAndOffsets) {
  ArchiveTestFolder dir;
  kit::QvxWriter w;
  w.Add(u"Movies", u"intro.bik", Bytes(100, 1), false);
  // An empty file name is still a present entry; its full name keeps the trailing backslash,
  // "Movies\".
  w.Add(u"Movies", u"", Bytes(4, 2), false);
  // The absent entry occupies index 2, so loose.txt becomes 3. Indexes do not close up over gaps.
  w.AddAbsent();
  w.Add(u"", u"loose.txt", Bytes(4, 3), false);
  kit::QvxLayout layout;
  const std::string hostPath = dir.Write("Names.QVX", w.Build(&layout));
  const Z_String path(hostPath.c_str());
  Z_Archive archive;
  ASSERT_TRUE(archive.Load(path, false));
  Z_FixedString<260> name;
  ASSERT_TRUE(archive.GetEntryName(0, name));
  EXPECT_EQ(std::u16string(name.GetWide()), u"Movies\\intro.bik");
  ASSERT_TRUE(archive.GetEntryName(1, name));
  EXPECT_EQ(std::u16string(name.GetWide()), u"Movies\\");
  EXPECT_FALSE(archive.GetEntryName(2, name));
  ASSERT_TRUE(archive.GetEntryName(3, name));
  EXPECT_EQ(std::u16string(name.GetWide()), u"loose.txt");
  uint64_t offset = 0;
  ASSERT_TRUE(archive.GetEntryOffset(0, offset));
  // The offset counts from the start of the archive file, as the writer's layout does.
  EXPECT_EQ(offset, layout.entryOffsets[0]);
  // An absent entry can be neither opened nor named.
  EXPECT_FALSE(archive.HasEntry(2));
  EXPECT_EQ(archive.OpenEntry(2), 0u);
  EXPECT_FALSE(archive.GetEntryOffset(2, offset));
  Z_FixedString<260> got;
  EXPECT_TRUE(archive.GetPath(got));
  EXPECT_EQ(std::string(got.GetNarrow()), EnginePath(hostPath));
  archive.Reset();
  EXPECT_FALSE(archive.GetPath(got));
}

// A read either delivers all it was asked for or fails without moving the position. Stored and
// packed entries must agree on this, so both hold the same 1000 bytes.
TEST(Archive, ReadsStopAtTheEntryEnd) {
  ArchiveTestFolder dir;
  const std::vector<uint8_t> data = Bytes(1000, 7);
  const Z_String path(WriteArchive(dir, "Ends.QVX", {{u"", u"stored.bin", data, false},
                                                     {u"", u"packed.bin", data, true}})
                          .c_str());
  Z_Archive archive;
  ASSERT_TRUE(archive.Load(path, true));
  for (int32_t i : {0, 1}) {
    SCOPED_TRACE(i);
    Z_File f;
    ASSERT_TRUE(f.OpenArchiveEntry(i, &archive));
    std::vector<uint8_t> buf(1001);
    ASSERT_TRUE(f.Seek(990));
    // 990 + 11 = 1001, one past the 1000-byte entry, so the ten bytes that do exist are not
    // delivered as a success either.
    EXPECT_FALSE(f.Read(buf.data(), 1, 11));  // one byte too many
    uint64_t at = 0;
    ASSERT_TRUE(f.Tell(at));
    EXPECT_EQ(at, 990u);  // position unchanged
    ASSERT_TRUE(f.Read(buf.data(), 1, 10));  // exactly to the end
    EXPECT_EQ(0, std::memcmp(buf.data(), data.data() + 990, 10));
    // The end itself is a valid position, where a read of zero bytes succeeds and a read of one
    // byte fails. Position 1001 is refused.
    EXPECT_TRUE(f.Seek(1000));
    EXPECT_FALSE(f.Read(buf.data(), 1, 1));
    EXPECT_FALSE(f.Seek(1001));
    EXPECT_TRUE(f.Read(buf.data(), 1, 0));
  }
}

// Mounting does not verify packed data; damage shows up when the entry is opened. One bad entry
// therefore costs neither the mount nor its neighbours.
TEST(Archive, DamagedPackedEntryFailsToOpenButTheArchiveMounts) {
  ArchiveTestFolder dir;
  const std::vector<Source> sources = {{u"", u"good.bin", Bytes(3000, 1), true},
                                       {u"", u"victim.bin", Bytes(3000, 2), true},
                                       {u"", u"plain.bin", Bytes(300, 3), false}};
  kit::QvxLayout layout;
  kit::QvxWriter w;
  for (const Source& s : sources) w.Add(s.folder, s.name, s.data, s.packed);
  const std::vector<uint8_t> good = w.Build(&layout);
  const uint64_t block = layout.entryOffsets[1];
  // The victim is entry 1, so its record begins one 40-byte record after the start of the records.
  const uint64_t record = layout.entriesOffset + 40;
  struct Case {
    const char* what;
    uint64_t at;
  };
  for (const Case& c : {Case{"block CRC", block + 8}, Case{"block unpacked size", block + 4},
                        Case{"record unpacked size", record + 16}, Case{"packed byte", block + 40}}) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> b = good;
    // Flips a single bit in a fresh copy, so each case carries exactly one kind of damage and the
    // cases do not add up.
    b[c.at] ^= 1;
    const Z_String path(dir.Write("Damaged.QVX", b).c_str());
    Z_Archive archive;
    ASSERT_TRUE(archive.Load(path, true));
    Z_File f;
    EXPECT_FALSE(f.OpenInArchive(Z_String(u"victim.bin"), &archive));
    EXPECT_FALSE(f.IsOpen());
    EXPECT_EQ(archive.OpenEntry(1), 0u);
    // Uses the same Z_File again, which shows that a failed open leaves it fit for another one.
    ASSERT_TRUE(f.OpenInArchive(Z_String(u"good.bin"), &archive));
    EXPECT_EQ(ReadAll(f), sources[0].data);
  }
}

// Unlike a damaged entry, a file that is cut short is refused as a whole. The object must then
// behave as if nothing had been loaded: no entries, lookups that fail and a handle of 0.
TEST(Archive, CorruptArchiveFailsToMountAndStaysUnmounted) {
  ArchiveTestFolder dir;
  kit::QvxLayout layout;
  kit::QvxWriter w;
  for (const Source& s : Sources()) w.Add(s.folder, s.name, s.data, s.packed);
  const std::vector<uint8_t> good = w.Build(&layout);
  // Cut inside the header, the entry records, both name tables and the data.
  for (uint64_t cut : {uint64_t(5), layout.entriesOffset + 3, layout.folderBlockOffset + 13,
                       layout.fileBlockOffset + 2, layout.trailerOffset, layout.dataOffset + 10,
                       uint64_t(good.size() - 1)}) {
    SCOPED_TRACE(cut);
    // Keeps the first cut bytes. The last case loses a single byte from the end and must be
    // refused just the same.
    const std::string path = dir.Write("Cut.QVX", std::vector<uint8_t>(good.begin(), good.begin() + cut));
    Z_Archive archive;
    EXPECT_FALSE(archive.Load(Z_String(path.c_str()), true));
    EXPECT_FALSE(archive.IsLoaded());
    EXPECT_EQ(archive.GetEntryCount(), 0u);
    EXPECT_EQ(archive.Open(Z_String(u"grass.tga")), 0u);
    int32_t index = 0;
    EXPECT_FALSE(archive.FindEntry(Z_String(u"grass.tga"), index));
    EXPECT_EQ(Z_Archive::Open(Z_String(path.c_str()), true), 0u);
  }
  // A missing file is reported like a corrupt one, with handle 0.
  EXPECT_EQ(Z_Archive::Open(Z_String(dir.Path("Missing.QVX").c_str()), true), 0u);
}

// The registry's key is the absolute path, compared with case. Each successful Open adds a use and
// needs its own Close; the archive goes with the last one.
TEST(Archive, RegistrySharesOneArchivePerAbsolutePath) {
  ArchiveTestFolder dir;
  const std::string path = WriteArchive(dir, "Shared.QVX", Sources());
  const std::string folder = dir.Path("");
  Z_FixedString<260> saved;
  saved.SetToCurrentFolder(false);
  ASSERT_TRUE(SetCurrentFolder(Z_String(folder.c_str())));
  // The relative name resolves against the current folder to the same absolute path as the next
  // call, so both return one handle with a use count of 2.
  const Z_Archive::Handle a = Z_Archive::Open(Z_String(u"Shared.QVX"), true);
  const Z_Archive::Handle b = Z_Archive::Open(Z_String(path.c_str()), true);
  // The same file named in another letter case is a second archive.
  const Z_Archive::Handle c = Z_Archive::Open(Z_String(u"SHARED.qvx"), true);
  // Restored before the ASSERTs that follow, since a failing one returns at once and would leave
  // later tests in the wrong folder.
  SetCurrentFolder(saved);
  ASSERT_NE(a, 0u);
  EXPECT_EQ(a, b);
  EXPECT_EQ(Z_Archive::UseCount(a), 2);
  ASSERT_NE(c, 0u);
  EXPECT_NE(c, a);
  Z_Archive* archive = Z_Archive::FromHandle(a);
  ASSERT_NE(archive, nullptr);
  Z_FixedString<260> got;
  ASSERT_TRUE(archive->GetPath(got));
  EXPECT_EQ(std::string(got.GetNarrow()), EnginePath(path));
  Z_Archive::Close(a);
  // One use remains after the first Close, so the handle still leads to the same object.
  EXPECT_EQ(Z_Archive::FromHandle(a), archive);
  EXPECT_EQ(Z_Archive::UseCount(a), 1);
  Z_Archive::Close(b);
  EXPECT_EQ(Z_Archive::FromHandle(a), nullptr);
  Z_Archive::Close(a);  // one too many: ignored
  Z_Archive::Close(0);
  Z_Archive::Close(c);
  EXPECT_EQ(Z_Archive::FromHandle(0), nullptr);
}

TEST(Archive, RegistryComparesWholeLongPaths) {
  ArchiveTestFolder dir;
  // A base folder of 258 characters: cut at 260, every archive below it
  // would be the same "...\A".
  std::string base = dir.Path("");
  while (!base.empty() && base.back() == '/') base.pop_back();
  // Pads to exactly 258 characters, counting the slash: a 30-character base gets 227 letters, 30 +
  // 1 + 227. The base must be shorter than 258, or the unsigned subtraction wraps.
  base += "/" + std::string(258 - base.size() - 1, 'b');
  ASSERT_EQ(base.size(), 258u);
  const std::vector<Source> textures = {{u"", u"t.tga", Bytes(4, 1), false}};
  const std::vector<Source> sounds = {{u"", u"s.wav", Bytes(4, 2), false}};
  std::filesystem::create_directories(base + "/Archives");
  const std::string rel = base.substr(dir.Path("").size());
  WriteArchive(dir, rel + "/Archives/Textures.QVX", textures);
  WriteArchive(dir, rel + "/Archives/Sounds.QVX", sounds);
  Z_FixedString<260> saved;
  saved.SetToCurrentFolder(false);
  ASSERT_TRUE(SetCurrentFolder(Z_String(base.c_str())));
  const Z_Archive::Handle t = Z_Archive::Open(Z_String(u"Archives\\Textures.QVX"), true);
  const Z_Archive::Handle s = Z_Archive::Open(Z_String(u"Archives\\Sounds.QVX"), true);
  SetCurrentFolder(saved);
  ASSERT_NE(t, 0u);
  ASSERT_NE(s, 0u);
  EXPECT_NE(s, t);
  // Different handles alone would not prove that the right file was mounted; s.wav exists only in
  // Sounds.QVX.
  EXPECT_TRUE(Z_Archive::FromHandle(s)->Exists(Z_String(u"s.wav")));
  // A Z_String is used here because the path has 258 + 20 = 278 characters, more than the
  // Z_FixedString<260> of the other tests is sized for.
  Z_String got;
  ASSERT_TRUE(Z_Archive::FromHandle(s)->GetPath(got));
  EXPECT_EQ(std::string(got.GetNarrow()), EnginePath(base + "/Archives/Sounds.QVX"));
  Z_Archive::Close(s);
  Z_Archive::Close(t);
}

// A Z_File does not keep its archive mounted. Once the last use is closed, the file still counts
// as open and can be closed, but reading, seeking and telling fail.
TEST(Archive, FilesOutliveTheirArchiveAndFailCleanly) {
  ArchiveTestFolder dir;
  const std::vector<Source> sources = Sources();
  const std::string path = WriteArchive(dir, "Gone.QVX", sources);
  const Z_Archive::Handle h = Z_Archive::Open(Z_String(path.c_str()), true);
  ASSERT_NE(h, 0u);
  Z_File stored, packed;
  ASSERT_TRUE(stored.OpenArchiveEntry(1, Z_Archive::FromHandle(h)));  // Rock.TGA, stored
  ASSERT_TRUE(packed.OpenArchiveEntry(0, Z_Archive::FromHandle(h)));  // grass.tga, packed
  uint8_t byte = 0;
  ASSERT_TRUE(stored.Read(&byte, 1, 1));
  Z_Archive::Close(h);
  // The same file mounted again takes the registry's record, not the old handle.
  const Z_Archive::Handle again = Z_Archive::Open(Z_String(path.c_str()), true);
  ASSERT_NE(again, 0u);
  // The handle must differ although the path is the same; otherwise the two old files could start
  // reading from the new mount.
  EXPECT_NE(again, h);
  EXPECT_EQ(Z_Archive::FromHandle(h), nullptr);
  uint64_t at = 0;
  for (Z_File* f : {&stored, &packed}) {
    EXPECT_TRUE(f->IsOpen());
    EXPECT_FALSE(f->Read(&byte, 1, 1));
    EXPECT_FALSE(f->Seek(0));
    EXPECT_FALSE(f->Tell(at));
    EXPECT_TRUE(f->Close());
  }
  Z_File fresh;
  ASSERT_TRUE(fresh.OpenArchiveEntry(1, Z_Archive::FromHandle(again)));
  EXPECT_EQ(ReadAll(fresh), sources[1].data);
  Z_Archive::Close(again);
}

// A file still open at exit, made before the registry, is destroyed after the
// registry's teardown: it closes without touching the archive that went.
TEST(ArchiveDeathTest, FilesOpenAtTheRegistryTeardownCloseCleanly) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, so the registry is made in it
  ArchiveTestFolder dir;
  const std::string path = WriteArchive(dir, "Exit.QVX", Sources());
  // Exit code 3 marks a failed setup, so it cannot pass as the expected 0. That path uses _Exit,
  // which skips static destructors, while std::exit runs them, and they are what is tested here.
  EXPECT_EXIT(
      {
        static Z_File late;
        const Z_Archive::Handle h = Z_Archive::Open(Z_String(path.c_str()), true);
        if (!h || !late.OpenArchiveEntry(1, Z_Archive::FromHandle(h))) std::_Exit(3);
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Archive, StaleEntryHandlesAreRefused) {
  ArchiveTestFolder dir;
  const Z_String path(WriteArchive(dir, "Stale.QVX", Sources()).c_str());
  Z_Archive archive;
  ASSERT_TRUE(archive.Load(path, true));
  const Z_Archive::EntryHandle h = archive.OpenEntry(0);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(archive.CloseEntry(h));
  // Closing twice is reported as false rather than closing whatever holds the slot.
  EXPECT_FALSE(archive.CloseEntry(h));
  const Z_Archive::EntryHandle again = archive.OpenEntry(1);  // takes the same slot
  ASSERT_NE(again, 0u);
  // A slot number alone would make both handles equal, and the old one would then read entry 1.
  // The handle has to change with each use of the slot.
  EXPECT_NE(again, h);
  uint8_t byte = 0;
  EXPECT_FALSE(archive.ReadOpenEntry(h, &byte, 1, 1));
  EXPECT_TRUE(archive.ReadOpenEntry(again, &byte, 1, 1));
  // Unloading closes every open entry.
  archive.Reset();
  EXPECT_FALSE(archive.ReadOpenEntry(again, &byte, 1, 1));
}

TEST(Archive, OverrideFolderTakesPrecedence) {
  ArchiveTestFolder dir;
  const std::vector<Source> sources = Sources();
  const Z_String path(WriteArchive(dir, "Over.QVX", sources).c_str());
  const std::vector<uint8_t> loose = {'l', 'o', 'o', 's', 'e'};
  dir.Write("Override/Textures/Deep/grass.tga", loose);
  Z_Archive flat, foldered;
  ASSERT_TRUE(flat.Load(path, true));
  ASSERT_TRUE(foldered.Load(path, false));
  // A folder that does not exist is refused, so the result tells whether an override is in force.
  EXPECT_FALSE(flat.SetOverrideFolder(Z_String(dir.Path("NoSuchFolder").c_str())));
  for (Z_Archive* a : {&flat, &foldered}) {
    ASSERT_TRUE(a->SetOverrideFolder(Z_String(dir.Path("Override").c_str())));
  }
  // A flat archive finds the loose file anywhere below the name's folder in
  // the override folder (entries by index: below the override folder itself).
  Z_File f;
  ASSERT_TRUE(f.OpenInArchive(Z_String(u"Textures\\grass.tga"), &flat));
  EXPECT_EQ(ReadAll(f), loose);
  // The open itself may succeed, because flat lookup ignores the folder and finds entry 0 in the
  // archive. Getting the loose bytes is what must not happen, since that file is not below Sounds.
  EXPECT_FALSE(f.OpenInArchive(Z_String(u"Sounds\\grass.tga"), &flat) && ReadAll(f) == loose);
  ASSERT_TRUE(f.OpenArchiveEntry(0, &flat));
  EXPECT_EQ(ReadAll(f), loose);
  uint64_t offset = 0;
  // Entry 0 now comes from a loose file and so has no offset in the archive. Entry 1 has no loose
  // counterpart and keeps its offset.
  EXPECT_FALSE(flat.GetEntryOffset(0, offset));
  EXPECT_TRUE(flat.GetEntryOffset(1, offset));
  // With folders the loose file must be at the name's own path.
  ASSERT_TRUE(f.OpenInArchive(Z_String(u"Textures\\grass.tga"), &foldered));
  EXPECT_EQ(ReadAll(f), sources[0].data);
  // The archive holds no such name; the loose file alone is enough for the open to succeed.
  ASSERT_TRUE(f.OpenInArchive(Z_String(u"Textures\\Deep\\grass.tga"), &foldered));
  EXPECT_EQ(ReadAll(f), loose);
  // Clearing the override folder brings the archive's own data back.
  EXPECT_FALSE(flat.SetOverrideFolder(Z_String(u"")));
  ASSERT_TRUE(f.OpenInArchive(Z_String(u"grass.tga"), &flat));
  EXPECT_EQ(ReadAll(f), sources[0].data);
}

// Threads reading entries of one archive at the same time each get their own
// bytes: the archive's file position and the unpacking buffers are not shared.
TEST(Archive, ConcurrentReadersGetTheirOwnBytes) {
  ArchiveTestFolder dir;
  std::vector<Source> sources;
  // The entries run from ea.bin to ex.bin, 2000 to 24931 bytes long, alternately packed and
  // stored. Each has its own seed, so bytes taken from another entry show up in the comparison.
  for (int i = 0; i < 24; ++i) {
    sources.push_back({u"", u"e" + std::u16string(1, char16_t(u'a' + i)) + u".bin",
                       Bytes(2000 + 997 * i, 100 + i), i % 2 == 0});
  }
  const Z_String path(WriteArchive(dir, "Threads.QVX", sources).c_str());
  Z_Archive archive;
  ASSERT_TRUE(archive.Load(path, true));
  // Each thread counts in its own element, so no lock is needed; the counts are checked after the
  // threads have ended.
  std::vector<int> failures(4, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The thread number is captured by value because the loop goes on changing t while the thread
    // runs. The rest is shared by reference and must outlive the threads.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 10; ++round) {
        for (size_t i = 0; i < sources.size(); ++i) {
          // Threads start five entries apart, at 0, 5, 10 and 15, so they tend to have different
          // entries open at once. The remainder wraps the walk: thread 1 at i = 20 reads entry 1.
          const size_t k = (i + t * 5) % sources.size();
          Z_File f;
          if (!f.OpenArchiveEntry(static_cast<int32_t>(k), &archive)) {
            ++failures[t];
            continue;
          }
          // Small reads interleave with the other threads' reads.
          std::vector<uint8_t> out(sources[k].data.size());
          for (size_t at = 0; at < out.size(); at += 256) {
            // The last piece is shorter: 2000 bytes are seven reads of 256 and one of 208. Asking
            // for a full 256 there would fail.
            const uint32_t n = static_cast<uint32_t>(std::min<size_t>(256, out.size() - at));
            if (!f.Read(out.data() + at, 1, n)) ++failures[t];
          }
          if (out != sources[k].data) ++failures[t];
        }
      }
    });
  }
  // Joining comes before the counts are read and before the archive and sources go out of scope.
  for (std::thread& th : threads) th.join();
  for (int t = 0; t < 4; ++t) EXPECT_EQ(failures[t], 0) << t;
}

}  // namespace
