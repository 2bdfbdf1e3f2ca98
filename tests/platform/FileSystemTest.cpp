#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/BaseFolder.h"
#include "platform/DiskFile.h"
#include "platform/FileSystem.h"

namespace fs = std::filesystem;

namespace {
// A fresh temporary folder that is also the base folder while the test runs.
class TempBase : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorns-fs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    platform::SetBaseFolder(root_);
    platform::SetCurrentFolder(root_);
  }
  void TearDown() override {
    platform::SetBaseFolder("");
    platform::ResetCurrentFolder();
    std::error_code ec;
    fs::permissions(root_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(root_, ec);
  }
  void Touch(const std::string& rel, const std::string& text = "x") {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << text;
  }
  std::string Slurp(const std::string& host) {
    std::ifstream in(host);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string root_;
};

TEST_F(TempBase, ResolvesEnginePathsCaseInsensitively) {
  Touch("Archives/Textures.QVX");
  Touch("Data/Sub/file.txt");
  Touch("Data/Sub/FILE.TXT");  // two case variants: the exact spelling wins
  struct Case {
    std::string engine;
    std::string host;
  } cases[] = {
      {"Archives\\Textures.QVX", root_ + "/Archives/Textures.QVX"},
      {"archives\\textures.qvx", root_ + "/Archives/Textures.QVX"},
      {"ARCHIVES/textures.QVX", root_ + "/Archives/Textures.QVX"},
      {"Data\\\\sub\\.\\File.txt", root_ + "/Data/Sub/FILE.TXT"},  // no exact: first in byte order
      {"Data\\Sub\\file.txt", root_ + "/Data/Sub/file.txt"},
      {"data\\sub\\..\\SUB\\file.TXT", root_ + "/Data/Sub/FILE.TXT"},
      {"data\\Missing\\New.sav", root_ + "/Data/Missing/New.sav"},  // missing parts kept as given
      {"Data\\", root_ + "/Data"},
      {"", root_},
      {root_ + "/ARCHIVES", root_ + "/Archives"},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::ResolvePath(c.engine), c.host) << c.engine;

  // Absolute engine forms start at the host root; there are no drives.
  std::string engineRoot = root_;
  std::replace(engineRoot.begin(), engineRoot.end(), '/', '\\');
  EXPECT_EQ(platform::ResolvePath(engineRoot + "\\data"), root_ + "/Data");
  EXPECT_EQ(platform::ResolvePath("C:" + engineRoot + "\\DATA"), root_ + "/Data");
  EXPECT_EQ(platform::ResolvePath("\\..\\.."), "/");
  EXPECT_EQ(platform::CurrentFolderEngineForm(), engineRoot);
}

TEST_F(TempBase, CurrentFolderIsTheLayersOwn) {
  Touch("Levels/a.ksv");
  const std::string cwd = fs::current_path();
  EXPECT_TRUE(platform::SetCurrentFolder("levels"));
  EXPECT_EQ(platform::CurrentFolder(), root_ + "/Levels");
  EXPECT_EQ(platform::ResolvePath("A.KSV"), root_ + "/Levels/a.ksv");
  EXPECT_FALSE(platform::SetCurrentFolder("nowhere"));
  EXPECT_FALSE(platform::SetCurrentFolder("a.ksv"));  // a file, not a folder
  EXPECT_EQ(platform::CurrentFolder(), root_ + "/Levels");
  EXPECT_EQ(fs::current_path(), cwd);  // the process's own never moves
}

TEST_F(TempBase, CachedListingsSeeLaterChanges) {
  Touch("Dir/one.txt");
  EXPECT_EQ(platform::ResolvePath("dir\\ONE.txt"), root_ + "/Dir/one.txt");
  EXPECT_EQ(platform::ResolvePath("dir\\TWO.txt"), root_ + "/Dir/TWO.txt");
  Touch("Dir/two.txt");  // made behind the layer's back, right after a listing
  EXPECT_EQ(platform::ResolvePath("dir\\TWO.txt"), root_ + "/Dir/two.txt");
  fs::remove(root_ + "/Dir/two.txt");
  Touch("Dir/Two.TXT");
  EXPECT_EQ(platform::ResolvePath("dir\\two.txt"), root_ + "/Dir/Two.TXT");
}

// A listing hands each entry's kind and last-write time over, a link's
// from its target, so a walker needs no status read of its own.
TEST_F(TempBase, ListingCarriesKindsAndTimes) {
  Touch("Dir/file.txt");
  Touch("Elsewhere/inside.txt");
  fs::create_directories(root_ + "/Dir/Sub");
  fs::create_symlink(root_ + "/Elsewhere", root_ + "/Dir/FolderLink");
  fs::create_symlink(root_ + "/Dir/file.txt", root_ + "/Dir/FileLink");
  fs::create_symlink(root_ + "/nowhere", root_ + "/Dir/Dangling");
  const auto setTime = [&](const std::string& rel, time_t t, int flags) {
    const timespec times[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (root_ + "/" + rel).c_str(), times, flags), 0) << rel;
  };
  setTime("Dir/file.txt", 1500000000, 0);
  setTime("Dir/Sub", 1400000000, 0);
  setTime("Elsewhere", 1300000000, 0);
  setTime("Dir/FileLink", 1200000000, AT_SYMLINK_NOFOLLOW);  // the link's own time is not the one

  std::vector<platform::FolderEntry> entries;
  ASSERT_TRUE(platform::ListFolder(root_ + "/Dir", "*", entries));
  struct Case {
    const char* name;
    bool isFolder, isLinkToFolder, hasTime;
    int64_t seconds;
  } cases[] = {
      {"Dangling", false, false, false, 0},
      {"FileLink", false, false, true, 1500000000},
      {"FolderLink", false, true, true, 1300000000},
      {"Sub", true, false, true, 1400000000},
      {"file.txt", false, false, true, 1500000000},
  };
  ASSERT_EQ(entries.size(), std::size(cases));
  for (size_t i = 0; i < entries.size(); ++i) {
    const Case& c = cases[i];
    const platform::FolderEntry& e = entries[i];
    EXPECT_EQ(e.name, c.name);
    EXPECT_EQ(e.isFolder, c.isFolder) << c.name;
    EXPECT_EQ(e.isLinkToFolder, c.isLinkToFolder) << c.name;
    EXPECT_EQ(e.hasTime, c.hasTime) << c.name;
    EXPECT_EQ(e.lastWriteSeconds, c.seconds) << c.name;
  }
}

TEST(FileSystemPattern, Wildcards) {
  struct Case {
    const char* name;
    const char* pattern;
    bool match;
  } cases[] = {
      {"face.tga", "*.tga", true},  {"FACE.TGA", "*.tga", true},   {"face.dds", "*.tga", false},
      {"face", "*.*", true},        {"face", "*", true},           {"face.tga", "f?ce.*", true},
      {"fce.tga", "f?ce.*", false}, {"a.b.c", "*.c", true},        {"abc", "a*b*c", true},
      {"ab", "a*b*c", false},       {"anything", "anything", true}, {"", "*", true},
  };
  for (const Case& c : cases) EXPECT_EQ(platform::MatchesPattern(c.name, c.pattern), c.match) << c.name << " " << c.pattern;
}

TEST_F(TempBase, ReadsAndWritesMoveEveryByteOrFail) {
  Touch("f.bin", "0123456789");
  platform::DiskFile f;
  ASSERT_TRUE(f.OpenRead(root_ + "/f.bin"));
  char buf[16] = {};
  EXPECT_TRUE(f.Read(buf, 4));
  EXPECT_FALSE(f.Read(buf, 7));  // only six remain: fails although some arrived
  uint64_t pos = 0, size = 0;
  EXPECT_TRUE(f.Tell(pos));
  EXPECT_EQ(pos, 10u);
  EXPECT_TRUE(f.GetSize(size));
  EXPECT_EQ(size, 10u);
  EXPECT_FALSE(f.Write("x", 1, false));  // opened for reading
  EXPECT_TRUE(f.Close());
  EXPECT_FALSE(f.Close());
  EXPECT_FALSE(f.Read(buf, 1));
  EXPECT_FALSE(f.OpenRead(root_));  // a folder is not a file
}

TEST_F(TempBase, CreateReplacesTheFileOnlyWhenClosed) {
  Touch("save.dat", "old");
  {
    platform::DiskFile f;
    ASSERT_TRUE(f.Create(root_ + "/save.dat", false));
    EXPECT_TRUE(f.Write("new contents", 12, true));
    EXPECT_EQ(Slurp(root_ + "/save.dat"), "old");  // the old file stands until the close
    EXPECT_TRUE(f.Seek(100));                       // a writer may go past the end
    EXPECT_TRUE(f.Close());
  }
  EXPECT_EQ(Slurp(root_ + "/save.dat").substr(0, 12), "new contents");
  EXPECT_EQ(fs::file_size(root_ + "/save.dat"), 12u);
  size_t files = 0;
  for (auto& e : fs::directory_iterator(root_)) files += e.is_regular_file();
  EXPECT_EQ(files, 1u);  // no temporary file left behind

  platform::DiskFile g;
  EXPECT_FALSE(g.Create(root_, false));                     // a folder
  EXPECT_FALSE(g.Create(root_ + "/no/such/dir/f", false));  // missing folders are the caller's
  ASSERT_TRUE(g.OpenForWriting(root_ + "/save.dat", false));  // kept as it is
  EXPECT_TRUE(g.Write("N", 1, false));
  EXPECT_TRUE(g.Close());
  EXPECT_EQ(Slurp(root_ + "/save.dat"), "New contents");
}


// A relative VORNS_HOME names a folder under where the program started, and
// keeps naming it after start-up moves the current folder into it (a child
// process: the default is worked out once per process).
TEST(BaseFolderDeathTest, ARelativeHomeIsTakenFromTheStartingFolder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        char tmpl[] = "/tmp/vorns-home-XXXXXX";
        if (!mkdtemp(tmpl) || chdir(tmpl) != 0) std::_Exit(2);
        setenv("VORNS_HOME", "demo", 1);
        const std::string expected = std::string(tmpl) + "/demo/";
        const bool first = platform::BaseFolder() == expected;
        fs::create_directories(expected);
        const bool moved = chdir(expected.c_str()) == 0;
        const bool after = platform::BaseFolder() == expected;
        fs::remove_all(tmpl);
        std::_Exit(first && moved && after ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}
}  // namespace
