/*
 * Tests the engine's file layer against real files: reading, seeking, writing, replacing, copying,
 * deleting, searching and path text. The disk tests share a fixture that makes a temporary folder
 * both base and current folder, so relative engine names resolve below it. Files are mostly
 * planted and checked through the standard library while the engine does the step under test, so a
 * mistake in one cannot hide in the other. Engine names use backslashes and often another letter
 * case than the disk, which tests the name lookup as well. The two tests outside the fixture work
 * on path text alone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "foundation/Z_ByteWriter.h"
#include "foundation/Z_File.h"
#include "foundation/Z_FileHeader.h"
#include "foundation/Z_FileSystem.h"
#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "tests/foundation/FileSizeLimit.h"
#include "tools/kit/KitFileHeader.h"

namespace fs = std::filesystem;

namespace {

std::string Narrow(const Z_String& s) { return s.GetNarrow(); }

// A fresh temporary folder that is the base and current folder while a test runs.
class FileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorns-file-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template has to be a writable array. A
    // failed ASSERT here makes gtest skip the test body but still run TearDown.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    platform::SetBaseFolder(root_);
    ASSERT_TRUE(platform::SetCurrentFolder(root_));
  }
  void TearDown() override {
    // Base and current folder outlive the fixture object, so they are reset before the folder they
    // point to is removed.
    platform::SetBaseFolder("");
    platform::ResetCurrentFolder();
    // With an error_code remove_all reports a failure instead of throwing, so a folder that cannot
    // be removed does not fail the test.
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  // Takes a host path: forward slashes, exact letter case, and a backslash is an ordinary
  // character of the name. The temporary stream is closed at the end of its statement, so the
  // bytes are in the file when Put returns. An existing file is replaced.
  void Put(const std::string& rel, const std::string& bytes) {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel, std::ios::binary) << bytes;
  }
  void PutBytes(const std::string& rel, const Z_ByteWriter& w) {
    // The explicit size keeps zero bytes, which a plain C string would end at.
    Put(rel, std::string(reinterpret_cast<const char*>(w.Data()), w.Size()));
  }
  // A file that cannot be opened gives an empty string, so an empty result alone does not prove
  // that the file exists.
  std::string Get(const std::string& rel) {
    std::ifstream in(root_ + "/" + rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
};

// The two numbers of a read are multiplied to get the byte count, and success means that all of
// those bytes arrived. Reading 2 x 3 = 6 of the ten bytes leaves four, so the later request for
// five fails.
TEST_F(FileTest, ReadsMoveEveryByteOrFail) {
  Put("Data/ten.bin", "0123456789");
  Z_File f;
  char buf[16] = {};
  EXPECT_FALSE(f.Read(buf, 1, 1));  // closed
  ASSERT_TRUE(f.Open("data\\TEN.BIN"));
  EXPECT_TRUE(f.Read(nullptr, 0, 5));  // nothing asked: succeeds whatever dst is
  EXPECT_TRUE(f.Read(nullptr, 5, 0));
  EXPECT_FALSE(f.Read(nullptr, 1, 1));
  EXPECT_TRUE(f.Read(buf, 2, 3));
  EXPECT_EQ(std::string(buf, 6), "012345");
  EXPECT_FALSE(f.Read(buf, 1, 5));  // four remain: fails although some arrived
  // One little-endian word, all or nothing.
  uint32_t word = 7;
  // The failed read may have moved the position, so it is set explicitly before the next check.
  ASSERT_TRUE(f.Seek(6));
  EXPECT_TRUE(f.Read32(word));
  EXPECT_EQ(word, 0x39383736u);  // "6789"
  // The reset to 7 lets the next lines show that a failed read at the end leaves the word
  // untouched.
  word = 7;
  EXPECT_FALSE(f.Read32(word));
  EXPECT_EQ(word, 7u);
  // A product past 32 bits must not wrap into a small successful read.
  ASSERT_TRUE(f.Seek(0));
  // 0x10000 x 0x10000 is 2^32, which is 0 in 32 bits. A request for zero bytes succeeds, as shown
  // above, so a wrapped product would come back as true.
  EXPECT_FALSE(f.Read(buf, 0x10000, 0x10000));
  // Where the position ends after that failure is not pinned: the kernel may refuse
  // a 4 GiB destination range outright (nothing read) or fill the 10 bytes first.
  uint64_t pos = 99;
  EXPECT_TRUE(f.Tell(pos));
  EXPECT_TRUE(pos == 0u || pos == 10u) << pos;
  EXPECT_FALSE(f.Write("x", 1, 1));  // opened for reading
  EXPECT_FALSE(f.CanWrite());
  uint32_t size32 = 0;
  EXPECT_TRUE(f.GetSize32(size32));
  EXPECT_EQ(size32, 10u);
  EXPECT_TRUE(f.Close());
  // Close needs an open file, so a second call reports failure.
  EXPECT_FALSE(f.Close());
}

// A reader's position runs from 0 to the size inclusive, here 0 to 4. A writer has no such upper
// bound.
TEST_F(FileTest, SeekLimitsOfReadersAndWriters) {
  Put("s.bin", "abcd");
  Z_File f;
  ASSERT_TRUE(f.Open("s.bin"));
  EXPECT_TRUE(f.Seek(4));   // exactly the size
  EXPECT_FALSE(f.Seek(5));  // one further
  EXPECT_FALSE(f.Seek(-1));
  EXPECT_TRUE(f.Seek(1));
  // Position 1 plus 2 is 3, the offset of 'd'. Reading it moves on to 4, from where -5 would land
  // at -1.
  EXPECT_TRUE(f.SeekRelative(2));
  char c = 0;
  EXPECT_TRUE(f.Read(&c, 1, 1));
  EXPECT_EQ(c, 'd');
  EXPECT_FALSE(f.SeekRelative(-5));
  // 4 + INT64_MAX does not fit in a signed 64-bit number, so the move has to be refused without
  // relying on the wrapped sum.
  EXPECT_FALSE(f.SeekRelative(INT64_MAX));

  Z_File w;
  ASSERT_TRUE(w.Create("out.bin"));
  EXPECT_TRUE(w.Seek(1000));  // a writer may go past the end
  EXPECT_TRUE(w.Write("z", 1, 1, true));
  EXPECT_TRUE(w.Close());
  uint64_t size = 0;
  EXPECT_TRUE(GetDiskFileSize("OUT.bin", size));
  // The byte written at offset 1000 makes the file 1001 bytes long, gap included.
  EXPECT_EQ(size, 1001u);
}

TEST_F(FileTest, OpeningKeepsTheNameAndRefusesFolders) {
  fs::create_directories(root_ + "/Folder");
  Z_File f;
  Z_String name;
  EXPECT_FALSE(f.Open("Folder"));
  EXPECT_FALSE(f.IsOpen());
  // The false result says that no file is open, yet the name of the failed attempt is still handed
  // out.
  EXPECT_FALSE(f.GetName(name));
  EXPECT_EQ(Narrow(name), "Folder");
  EXPECT_FALSE(f.Open("missing.txt"));
  EXPECT_EQ(Narrow(f.Name()), "missing.txt");
  EXPECT_FALSE(f.Open(""));
  EXPECT_FALSE(f.OpenArchiveEntry(0, nullptr));
  // A name from data is plain text: '%' is kept, not expanded.
  Put("100%s.txt", "p");
  // With a null archive the name is looked up on disk, which the mode below confirms.
  EXPECT_TRUE(f.OpenInArchive("100%s.txt", nullptr));
  EXPECT_EQ(Narrow(f.Name()), "100%s.txt");
  EXPECT_EQ(f.GetMode(), Z_File::kDisk);
  EXPECT_GE(f.GetHandle(), 0);
}

// The observer lambda captures nothing and reaches the running test's vector through this pointer.
// It is valid only while that test runs.
std::vector<std::string>* g_seenOpens = nullptr;

// The observer hears of files opened for reading, never of failed opens or
// files made for writing.
TEST_F(FileTest, TheOpenObserverHearsOfEveryFileOpenedForReading) {
  std::vector<std::string> seen;
  g_seenOpens = &seen;
  Z_File::SetOpenObserver([](const Z_String& name, Z_Archive* archive, int32_t index) {
    g_seenOpens->push_back(std::string(name.GetNarrow()) + (archive ? " archive" : "") + " " + std::to_string(index));
  });
  Put("a.txt", "a");
  Z_File f;
  EXPECT_TRUE(f.Open("a.txt"));
  EXPECT_FALSE(f.Open("missing.txt"));
  EXPECT_TRUE(f.OpenInArchive("a.txt", nullptr));
  // The object still holds a.txt open for reading at this point; Create works on it without a
  // Close in between.
  EXPECT_TRUE(f.Create("b.txt"));
  f.Close();
  // The observer is set on the class, not on one file, so it must be removed before the vector it
  // writes to goes away. The Open that follows shows that nothing is reported any more.
  Z_File::SetOpenObserver(nullptr);
  EXPECT_TRUE(f.Open("a.txt"));
  g_seenOpens = nullptr;
  // One entry comes from Open and one from OpenInArchive. A file on disk is reported with a null
  // archive and index -1.
  EXPECT_EQ(seen, (std::vector<std::string>{"a.txt -1", "a.txt -1"}));
}

TEST_F(FileTest, CreateMakesMissingFoldersAndReplacesWholeFiles) {
  // The folder exists as "Empty" and is asked for as "empty" below. The new folders must go into
  // it and not into a second folder with the other spelling.
  fs::create_directories(root_ + "/Empty");
  Z_File f;
  ASSERT_TRUE(f.Create("empty\\Outer\\Inner\\save.dat"));
  EXPECT_TRUE(f.CanWrite());
  EXPECT_TRUE(fs::is_directory(root_ + "/Empty/Outer/Inner"));
  EXPECT_TRUE(f.Write("hello", 5, 1));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(Get("Empty/Outer/Inner/save.dat"), "hello");

  ASSERT_TRUE(f.Create("EMPTY\\outer\\inner\\SAVE.DAT"));  // same file, other spelling
  EXPECT_TRUE(f.Write("new", 3, 1));
  // New content reaches the real name at the Close, so until then a reader sees the whole old
  // file.
  EXPECT_EQ(Get("Empty/Outer/Inner/save.dat"), "hello");  // untouched until the close
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(Get("Empty/Outer/Inner/save.dat"), "new");
  // A single entry proves two things: no temporary file is left, and the other spelling did not
  // make a second file.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_ + "/Empty/Outer/Inner"), fs::directory_iterator()), 1);

  // Unlike Create, this keeps the old bytes. One 'N' written over "new" therefore gives "New", not
  // "N".
  ASSERT_TRUE(f.OpenForWriting("Empty\\Outer\\Inner\\save.dat"));  // kept, position 0
  EXPECT_TRUE(f.Write("N", 1, 1));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(Get("Empty/Outer/Inner/save.dat"), "New");
}

// The limit of 100 bytes lies between the 50 old bytes and the 200 new ones, so the big write
// cannot finish. Each block gives up a new file in another way, and the old one has to survive
// them all.
TEST_F(FileTest, OnlyACloseAfterGoodWritesReplacesTheOldFile) {
  const std::string old(50, 'o');
  const std::string big(200, 'n');
  // Called after each block has ended, when the file object and the limit are already destroyed,
  // so leftovers of the destructor would be seen too.
  auto onlyTheOldFile = [&] {
    EXPECT_EQ(Get("save.dat"), old);
    EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);  // no temporary left
  };
  Put("save.dat", old);
  {
    // Declared before the file and so destroyed after it: the file's own cleanup still runs under
    // the limit.
    FileSizeLimit limit(100);
    Z_File f;
    ASSERT_TRUE(f.Create("save.dat"));
    EXPECT_FALSE(f.Write(big.data(), 1, uint32_t(big.size())));
    // Close repeats the failure of an earlier write, so a caller that checks only the Close still
    // learns that the old file was kept.
    EXPECT_FALSE(f.Close());
  }
  onlyTheOldFile();
  {
    FileSizeLimit limit(100);
    Z_File f;
    ASSERT_TRUE(f.Create("save.dat"));
    EXPECT_FALSE(f.Write(big.data(), 1, uint32_t(big.size())));
  }  // destroyed after the failure
  onlyTheOldFile();
  {
    Z_File f;
    ASSERT_TRUE(f.Create("save.dat"));
    EXPECT_TRUE(f.Write("good", 4, 1));
  }  // destroyed without a Close: abandoned
  onlyTheOldFile();
  {
    Z_File f;
    ASSERT_TRUE(f.Create("save.dat"));
    EXPECT_TRUE(f.Write("good", 4, 1));
    // Discard is for content that was written well but is not wanted. It closes the file without
    // replacing the old one, and a later Close has nothing to commit.
    f.Discard();  // every byte written, yet the content is refused
    EXPECT_FALSE(f.IsOpen());
    EXPECT_FALSE(f.Close());
  }
  onlyTheOldFile();
  // The folder holds two files from here on, so the check for a single entry no longer fits and
  // only contents are compared.
  Put("big.src", big);
  {
    FileSizeLimit limit(100);
    EXPECT_FALSE(CopyDiskFile("big.src", "save.dat"));
  }
  EXPECT_EQ(Get("save.dat"), old);
  // The same copy works once the limit is gone, so the failure above came from the limit and not
  // from the names.
  EXPECT_TRUE(CopyDiskFile("big.src", "save.dat"));
  EXPECT_EQ(Get("save.dat"), big);
}

// Saves two strings, compares the raw bytes, loads them back, and then feeds Load records whose
// count cannot be right.
TEST_F(FileTest, StringsThroughFiles) {
  Z_File f;
  ASSERT_TRUE(f.Create("strings.bin"));
  EXPECT_TRUE(Z_String("Grass").Save(f));
  EXPECT_TRUE(Z_String("").Save(f));
  EXPECT_TRUE(f.Close());
  // A record is a zero byte, a 32-bit little-endian count and the 16-bit units. "Grass" counts 6
  // with its terminator: 1 + 4 + 12 = 17 bytes. The empty string has count 0 and no units, 5
  // bytes, which makes 22. The length is given because the text contains zeros.
  EXPECT_EQ(Get("strings.bin"), std::string("\0\x06\0\0\0G\0r\0a\0s\0s\0\0\0\0\0\0\0\0", 22));

  ASSERT_TRUE(f.Open("strings.bin"));
  Z_String a("x"), b("y");
  EXPECT_TRUE(a.Load(f));
  EXPECT_TRUE(b.Load(f));
  EXPECT_EQ(Narrow(a), "Grass");
  EXPECT_TRUE(b.IsEmpty());
  EXPECT_FALSE(a.Load(f));  // at the end

  // Refused records: a count far beyond any string, a count longer than the file.
  for (uint32_t count : {0xFFFFFFFFu, 4098u, 3u}) {
    // Two units, 4 bytes, follow the count. The smallest bad count, 3, would need 6 bytes and so
    // misses by a single unit.
    Z_ByteWriter w;
    w.WriteU8(0);
    w.WriteU32(count);
    w.WriteChar16(u"ab", 2);
    PutBytes("bad.bin", w);
    ASSERT_TRUE(f.Open("bad.bin"));
    Z_String s("keep");
    EXPECT_FALSE(s.Load(f)) << count;
  }
}

// A header is 12 bytes: four magic bytes, a four-byte tag and a float version. Reading and judging
// are separate steps: Read fails only the short case here, while CheckFileHeader looks at the
// magic and the tag.
TEST_F(FileTest, EngineFileHeader) {
  struct Case {
    std::string bytes;
    bool readable;
    bool tagMatches;
  };
  Z_ByteWriter good, otherTag, nanVersion;
  kit::WriteFileHeader(good, "MATL", 1.0f);
  kit::WriteFileHeader(otherTag, "0ZMS", 1.0f);
  kit::WriteFileHeader(nanVersion, "MATL", std::nanf(""));
  auto str = [](const Z_ByteWriter& w) { return std::string(reinterpret_cast<const char*>(w.Data()), w.Size()); };
  const Case cases[] = {
      {str(good), true, true},
      {str(otherTag), true, false},
      {str(nanVersion), true, true},  // the check never looks at the version
      {std::string("KVRZMATL\0\0\x80?", 12), true, false},  // magic bytes reversed
      {str(good).substr(0, 11), false, false},  // short: refused before the check
  };
  for (const Case& c : cases) {
    Put("h.bin", c.bytes);
    Z_File f;
    ASSERT_TRUE(f.Open("h.bin"));
    Z_FileHeader h;
    EXPECT_EQ(h.Read(f), c.readable);
    // After a failed Read the header holds nothing worth checking, so the tag is compared only for
    // readable cases.
    if (c.readable) {
      EXPECT_EQ(CheckFileHeader(h, Z_FileTag("MATL")), c.tagMatches);
    }
  }
  EXPECT_EQ(str(good).substr(0, 8), "ZRVKMATL");

  Z_FileHeader h(Z_FileTag("TEXT"), 1.5f);
  // Both bounds belong to the range: 1.5 is accepted with an upper bound of 1.5 and refused with
  // 1.4.
  EXPECT_TRUE(h.VersionIn(1.0f, 1.5f));
  EXPECT_FALSE(h.VersionIn(1.0f, 1.4f));
  // Comparisons with NaN are false, so the range has to be tested as "at least low and at most
  // high". Written as "not below and not above", the same test would let NaN through.
  h.version = std::nanf("");
  EXPECT_FALSE(h.VersionIn(-1e30f, 1e30f));

  // The engine's own writer gives the same 12 bytes as the kit's.
  Z_File f;
  ASSERT_TRUE(f.Create("w.bin"));
  EXPECT_TRUE(WriteEngineFileHeader(f, Z_FileHeader(Z_FileTag("MATL"), 1.0f)));
  EXPECT_TRUE(f.Close());
  EXPECT_EQ(Get("w.bin"), str(good));
  EXPECT_FALSE(WriteEngineFileHeader(f, Z_FileHeader()));  // closed
}

// The extension is what follows the last dot of the last path part, so the dot in the folder "a.b"
// does not count and "face.tar.gz" yields only "gz". A final dot is no extension, yet it is
// removed with the stripped name.
TEST(FilePaths, StringPathOperations) {
  struct Case {
    const char* path;
    bool hasExtension;
    const char* extension;
    const char* nameWithout;
    const char* nameWith;
    const char* stripped;
  };
  const Case cases[] = {
      {"face", false, "", "face", "face", "face"},
      {"face.", false, "", "face", "face.", "face"},
      {"face.dds", true, "dds", "face", "face.dds", "face"},
      {"Tex\\a.b\\face", false, "", "face", "face", "Tex\\a.b\\face"},
      {"Tex\\face.tar.gz", true, "gz", "face.tar", "face.tar.gz", "Tex\\face.tar"},
      {"Tex\\.hidden", true, "hidden", "", ".hidden", "Tex\\"},
      {"Tex\\", false, "", "", "", "Tex\\"},
  };
  for (const Case& c : cases) {
    // The output starts as "junk", so an empty result has to be written and cannot simply be left
    // over.
    Z_String p(c.path), out("junk");
    EXPECT_EQ(p.HasExtension(), c.hasExtension) << c.path;
    p.GetExtension(out);
    EXPECT_EQ(Narrow(out), c.extension) << c.path;
    p.GetFileName(out, false);
    EXPECT_EQ(Narrow(out), c.nameWithout) << c.path;
    p.GetFileName(out, true);
    EXPECT_EQ(Narrow(out), c.nameWith) << c.path;
    // This changes the path itself, so it comes after the calls that read it.
    p.StripExtension();
    EXPECT_EQ(Narrow(p), c.stripped) << c.path;
  }

  // An extension that is already there stays, whatever it is: "face.dds" does not become
  // "face.tga". A dot at the end of the path or at the start of the extension is not doubled.
  struct Ensure {
    const char* path;
    const char* ext;
    const char* result;
  };
  for (const Ensure& e : {Ensure{"face", "tga", "face.tga"}, Ensure{"face.", "tga", "face.tga"},
                          Ensure{"face.dds", "tga", "face.dds"}, Ensure{"face", ".tga", "face.tga"}}) {
    Z_String p(e.path);
    p.EnsureExtension(e.ext);
    EXPECT_EQ(Narrow(p), e.result) << e.path;
  }

  // The index is the position of the last backslash, 3 in "A\B\face.tga", or -1 with an empty
  // result when there is none. For a file in the root the backslash is kept even when not asked
  // for, since an empty result would look like a path without a folder.
  struct Dir {
    const char* path;
    bool withBackslash;
    int32_t index;
    const char* out;
  };
  for (const Dir& d : {Dir{"face.tga", true, -1, ""}, Dir{"\\face.tga", false, 0, "\\"},
                       Dir{"\\face.tga", true, 0, "\\"}, Dir{"A\\B\\face.tga", false, 3, "A\\B"},
                       Dir{"A\\B\\face.tga", true, 3, "A\\B\\"}}) {
    Z_String out("junk");
    EXPECT_EQ(GetPathDirectory(d.path, out, d.withBackslash), d.index) << d.path;
    EXPECT_EQ(Narrow(out), d.out) << d.path;
  }

  for (const char* abs : {"\\x", "C:\\x", "/x"}) EXPECT_TRUE(IsAbsolutePath(abs)) << abs;
  // "C:x" names a drive but does not start at its root, so it still depends on a current folder.
  for (const char* rel : {"x", "C:x", "", "x\\y"}) EXPECT_FALSE(IsAbsolutePath(rel)) << rel;

  Z_String s("");
  // Empty text becomes a lone backslash, which IsAbsolutePath would take as absolute. Text that
  // ends in a backslash already does not get a second one.
  s.AddTrailingBackslash();
  EXPECT_EQ(Narrow(s), "\\");
  s = "dir\\";
  s.AddTrailingBackslash();
  EXPECT_EQ(Narrow(s), "dir\\");
  s.StripTrailingBackslash();
  EXPECT_EQ(Narrow(s), "dir");
}

TEST_F(FileTest, CurrentFolderAndAbsolutePaths) {
  std::string engineRoot = root_;
  // The engine reports folders with backslashes, so the host path is converted before it is
  // compared.
  std::replace(engineRoot.begin(), engineRoot.end(), '/', '\\');
  char16_t buffer[512];
  // The room is given in char16_t units, not in bytes.
  ASSERT_TRUE(GetCurrentFolder(buffer, 512));
  EXPECT_EQ(Narrow(Z_String(buffer)), engineRoot);
  EXPECT_FALSE(GetCurrentFolder(buffer, 4));  // did not fit
  EXPECT_FALSE(GetCurrentFolder(nullptr, 512));

  Z_String p("Levels\\a.ksv");
  MakeAbsolutePath(p);
  EXPECT_EQ(Narrow(p), engineRoot + "\\Levels\\a.ksv");
  MakeAbsolutePath(p);  // already absolute
  EXPECT_EQ(Narrow(p), engineRoot + "\\Levels\\a.ksv");

  fs::create_directories(root_ + "/Levels");
  EXPECT_TRUE(SetCurrentFolder("LEVELS"));
  // Goes up from Levels and down again, which works only through a resolved ".." and with a
  // trailing backslash allowed.
  EXPECT_TRUE(DirectoryExists("..\\levels\\"));
  // The refused change leaves Levels as the current folder, which the start folder below then
  // picks up.
  EXPECT_FALSE(SetCurrentFolder("nowhere"));
  EXPECT_TRUE(StartPaths().executableFile[0] != 0);
  // Takes the current folder as the new start folder; the comparison below expects Levels and not
  // the root.
  RefreshStartFolder();
  EXPECT_EQ(Narrow(Z_String(StartPaths().startFolder)), engineRoot + "\\Levels");
}

TEST_F(FileTest, WholeFilesCopiesAndAttributes) {
  Put("a.bin", "12345");
  uint8_t buf[8] = {};
  // Room for exactly the file's size is enough. A result of 0 can mean too large, empty or
  // missing, so callers cannot tell these apart by it.
  EXPECT_EQ(ReadWholeFile("A.BIN", buf, 5), 5u);
  EXPECT_EQ(ReadWholeFile("a.bin", buf, 4), 0u);  // larger than the room
  Put("empty.bin", "");
  EXPECT_EQ(ReadWholeFile("empty.bin", buf, 8), 0u);
  EXPECT_EQ(ReadWholeFile("none.bin", buf, 8), 0u);

  EXPECT_TRUE(CopyDiskFile("a.bin", "Copies\\Deep\\b.bin"));
  EXPECT_EQ(Get("Copies/Deep/b.bin"), "12345");
  // A missing source has to be noticed before the target is touched, or the good copy would be
  // lost.
  EXPECT_FALSE(CopyDiskFile("none.bin", "Copies\\Deep\\b.bin"));
  EXPECT_EQ(Get("Copies/Deep/b.bin"), "12345");  // left alone

  EXPECT_TRUE(FileExists("copies\\deep\\B.bin"));
  EXPECT_FALSE(FileExists("Copies"));
  EXPECT_TRUE(DirectoryExists("Copies"));
  EXPECT_FALSE(DirectoryExists("a.bin"));

  EXPECT_TRUE(SetDiskFileAttributes("a.bin", 0x40));
  // Adding the owner's write bit changes nothing when it is already set, so inequality here means
  // that the bit is clear.
  EXPECT_FALSE(fs::status(root_ + "/a.bin").permissions() == (fs::status(root_ + "/a.bin").permissions() | fs::perms::owner_write));
  EXPECT_TRUE(SetDiskFileAttributes("a.bin", 0x40 | 0x10));  // normal overrides
  EXPECT_TRUE((fs::status(root_ + "/a.bin").permissions() & fs::perms::owner_write) != fs::perms::none);
  // Makes the file read-only again, so that the delete meets the harder case.
  EXPECT_TRUE(SetDiskFileAttributes("a.bin", 0x40));
  EXPECT_TRUE(DeleteDiskFile("A.bin"));  // read-only files go too
  EXPECT_FALSE(fs::exists(root_ + "/a.bin"));
  EXPECT_FALSE(DeleteDiskFile("a.bin"));

  // The probe leaves no file behind, and on an existing file it changes no content.
  EXPECT_TRUE(CanCreateFile("Probe\\p.txt"));
  EXPECT_FALSE(fs::exists(root_ + "/Probe/p.txt"));
  EXPECT_TRUE(CanCreateFile("Copies\\Deep\\b.bin"));
  EXPECT_EQ(Get("Copies/Deep/b.bin"), "12345");

  int32_t y, mo, d, h, mi, s, dow, ms;
  ASSERT_TRUE(GetFileTime("copies\\deep\\b.bin", y, mo, d, h, mi, s, dow, ms));
  EXPECT_GE(y, 2000);
  // Months count from 1, days of the week from 0.
  EXPECT_TRUE(mo >= 1 && mo <= 12 && dow >= 0 && dow <= 6 && ms >= 0 && ms < 1000);
  EXPECT_FALSE(GetFileTime("none.bin", y, mo, d, h, mi, s));
}

// A bare name must stay one entry inside its folder. Refused are empty names, names made of dots
// alone, either slash, a colon and the tab. A leading dot is fine when other characters follow.
TEST(FileNames, BareFileNames) {
  struct Case {
    const char* name;
    bool bare;
  } cases[] = {{"Demo.ksv", true}, {"a b", true},        {".hidden", true}, {"", false},
               {".", false},       {"..", false},        {"...", false},    {"a\\b", false},
               {"a/b", false},     {"C:name", false},    {"tab\there", false}};
  for (const Case& c : cases) EXPECT_EQ(IsBareFileName(Z_String(c.name)), c.bare) << c.name;
}

TEST_F(FileTest, CreateFolderPathOuterFirst) {
  EXPECT_TRUE(CreateFolderPath("One\\Two\\Three\\"));
  EXPECT_TRUE(fs::is_directory(root_ + "/One/Two/Three"));
  // An existing folder counts as success, so the result does not tell whether anything was made.
  EXPECT_TRUE(CreateFolderPath("one\\TWO"));  // exists already
  Z_String abs("Abs\\Path");
  MakeAbsolutePath(abs);
  EXPECT_TRUE(CreateFolderPath(abs));
  EXPECT_TRUE(fs::is_directory(root_ + "/Abs/Path"));
  EXPECT_FALSE(CreateFolderPath(""));
}

// Builds a tree with links and odd names that lead out of it, deletes it, and checks that
// everything outside kept its content and permissions.
TEST_F(FileTest, DeleteFolderTreeNeverFollowsLinksOrLeavesItsTree) {
  Put("Outside/keep.txt", "keep");
  // Host names that would climb out if read as engine paths.
  Put("victim", "keep");
  // The host takes the backslash as part of the name, so this is a file called "..\victim" inside
  // Tree. Turned into an engine path it would mean the victim beside Tree, and so would the next
  // one, which climbs two levels from Deep.
  Put("Tree/..\\victim", "in the tree");
  Put("Tree/Deep/..\\..\\victim", "in the tree");
  Put("Outside/Sub/keep2.txt", "keep");
  Put("Tree/a.txt", "a");
  Put("Tree/Deep/Deeper/b.txt", "b");
  fs::create_symlink(root_ + "/Outside", root_ + "/Tree/linkToFolder");
  fs::create_symlink(root_ + "/Outside/keep.txt", root_ + "/Tree/Deep/linkToFile");
  fs::create_symlink(root_ + "/Outside", root_ + "/TopLink");
  fs::permissions(root_ + "/Tree/a.txt", fs::perms::owner_read);
  // chmod follows links. If the delete cleared the read-only state of an entry through linkToFile,
  // this file's permissions would change, and the comparison at the end would show it.
  fs::permissions(root_ + "/Outside/keep.txt", fs::perms::owner_read);
  const auto outsidePerms = fs::status(root_ + "/Outside/keep.txt").permissions();

  EXPECT_TRUE(DeleteFolderTree("tree\\"));
  EXPECT_FALSE(fs::exists(root_ + "/Tree"));
  EXPECT_EQ(Get("Outside/keep.txt"), "keep");
  EXPECT_EQ(Get("Outside/Sub/keep2.txt"), "keep");
  EXPECT_EQ(Get("victim"), "keep");
  EXPECT_EQ(fs::status(root_ + "/Outside/keep.txt").permissions(), outsidePerms);

  // A link given as the tree itself is removed as a link.
  EXPECT_TRUE(DeleteFolderTree("TopLink"));
  // symlink_status looks at the link itself; a plain exists would follow it and answer for the
  // target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(root_ + "/TopLink")));
  EXPECT_EQ(Get("Outside/Sub/keep2.txt"), "keep");
  // A folder that is not there counts as deleted.
  EXPECT_TRUE(DeleteFolderTree("NeverWasThere"));
}

struct Found {
  std::vector<std::string> paths;
};
// The context pointer comes back unchanged from the search, so it must really point to a Found.
// The suffix lets one list of strings show order and kind together.
void Collect(const Z_String& path, void* context, bool isFolder) {
  static_cast<Found*>(context)->paths.push_back(Narrow(path) + (isFolder ? " [dir]" : ""));
}

TEST_F(FileTest, FindFilesOrderAndFlags) {
  Put("Maps/b.ksv", "");
  Put("Maps/A.KSV", "");
  Put("Maps/notes.txt", "");
  Put("Maps/.hidden.ksv", "");
  Put("Maps/Sub/c.ksv", "");
  Put("Maps/.git/d.ksv", "");
  Put("Elsewhere/e.ksv", "");
  // Lets the searches show that a linked folder is listed as a folder but not entered: e.ksv turns
  // up in none of them.
  fs::create_symlink(root_ + "/Elsewhere", root_ + "/Maps/Linked");

  Found found;
  // Recursion only says where to look. Without files or folders asked for, the search is refused
  // and the callback is not called.
  EXPECT_FALSE(FindFiles("Maps\\*.ksv", Collect, &found, kFindRecurse));  // neither files nor folders
  EXPECT_FALSE(FindFiles("Maps\\*.ksv", nullptr, &found, kFindFiles));
  EXPECT_FALSE(FindFiles("", Collect, &found, kFindFiles));
  EXPECT_TRUE(found.paths.empty());

  EXPECT_TRUE(FindFiles("maps\\*.ksv", Collect, &found, kFindRecurse | kFindFiles));
  // A folder's own files come before those of its subfolders, sorted by name. The pattern ignores
  // letter case, names starting with a dot are skipped along with what is below them, and the
  // caller's spelling "maps" is kept in the results.
  EXPECT_EQ(found.paths, (std::vector<std::string>{"maps\\A.KSV", "maps\\b.ksv", "maps\\Sub\\c.ksv"}));

  found.paths.clear();
  EXPECT_TRUE(FindFiles("Maps\\*", Collect, &found, kFindFolders));
  EXPECT_EQ(found.paths, (std::vector<std::string>{"Maps\\Linked [dir]", "Maps\\Sub [dir]"}));

  std::string engineRoot = root_;
  std::replace(engineRoot.begin(), engineRoot.end(), '/', '\\');
  found.paths.clear();
  ASSERT_TRUE(SetCurrentFolder("Maps\\Sub"));
  // The last argument selects full paths; with false the bare name is reported.
  EXPECT_TRUE(FindFilesHere(Collect, &found, true));
  EXPECT_EQ(found.paths, (std::vector<std::string>{engineRoot + "\\Maps\\Sub\\c.ksv"}));
  found.paths.clear();
  EXPECT_TRUE(FindFilesHere(Collect, &found, false));
  EXPECT_EQ(found.paths, (std::vector<std::string>{"c.ksv"}));
}

// The two lists run in parallel: entry i of one belongs to entry i of the other. A time of -1
// marks an entry that came without one.
struct FoundTimed {
  std::vector<std::string> paths;
  std::vector<int64_t> seconds;
};
void CollectTimed(const Z_String& path, void* context, const Z_FoundEntry& entry) {
  auto* found = static_cast<FoundTimed*>(context);
  found->paths.push_back(Narrow(path) + (entry.isFolder ? " [dir]" : ""));
  found->seconds.push_back(entry.hasTime ? entry.lastWriteSeconds : -1);
}

// The timed walk reports what the plain one does, each with its file's time.
TEST_F(FileTest, FindFilesTimedCarriesEachTime) {
  Put("Saves/b.sav", "");
  Put("Saves/a.sav", "");
  Put("Saves/Sub/c.sav", "");
  Put("Elsewhere/e.sav", "");
  fs::create_symlink(root_ + "/Elsewhere", root_ + "/Saves/Linked");
  // The target does not exist, so the link is still listed but has no time to report.
  fs::create_symlink(root_ + "/gone", root_ + "/Saves/dangling.sav");
  const auto setTime = [&](const std::string& rel, time_t t) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    // A failed ASSERT leaves only this lambda, not the test, and needs it to return void.
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ + "/" + rel).c_str(), times, 0), 0) << rel;
  };
  setTime("Saves/a.sav", 1000000001);
  setTime("Saves/b.sav", 1000000002);
  setTime("Saves/Sub/c.sav", 1000000003);
  // Set after e.sav was created, because adding a file changes the folder's own time.
  setTime("Elsewhere", 1000000004);

  FoundTimed found;
  EXPECT_FALSE(FindFilesTimed("Saves\\*", nullptr, &found, kFindFiles));
  EXPECT_FALSE(FindFilesTimed("Saves\\*", CollectTimed, &found, kFindRecurse));
  EXPECT_TRUE(FindFilesTimed("saves\\*", CollectTimed, &found, kFindRecurse | kFindFiles | kFindFolders));
  // Each level lists its folders, then its files, and only then goes down into the subfolders.
  EXPECT_EQ(found.paths, (std::vector<std::string>{"saves\\Linked [dir]", "saves\\Sub [dir]", "saves\\a.sav",
                                                   "saves\\b.sav", "saves\\dangling.sav", "saves\\Sub\\c.sav"}));
  // Nothing sets the time of Sub, so it is only required to be positive and is then reused in the
  // expected list.
  const int64_t subTime = found.seconds[1];
  EXPECT_GT(subTime, 0);
  // The link reports the time of Elsewhere, the folder it points to.
  EXPECT_EQ(found.seconds, (std::vector<int64_t>{1000000004, subTime, 1000000001, 1000000002, -1, 1000000003}));

  Found plain;
  EXPECT_TRUE(FindFiles("saves\\*", Collect, &plain, kFindRecurse | kFindFiles | kFindFolders));
  EXPECT_EQ(plain.paths, found.paths);
}

}  // namespace
