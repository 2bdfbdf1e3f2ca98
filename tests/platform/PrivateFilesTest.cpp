/*
 * Runs the private temp folder and file calls against the real file system. The first test points
 * TMPDIR at a folder of its own, has a private folder made there, then creates, writes and closes
 * a file in it and tries to create over that file and over a link. The second hashes one text
 * whole and in pieces and expects the same digest text.
 */
#include "platform/PrivateFiles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/Md5.h"

namespace {

// lstat reports a link itself, not what it points to. A path that can't be read gives 0, which
// matches neither mode the test expects.
mode_t Mode(const std::string& path) {
  struct stat s {};
  return lstat(path.c_str(), &s) == 0 ? (s.st_mode & 0777) : 0;
}

// The folder is owner-only under TMPDIR; a file is made only where nothing
// (a link included) has its name, and a link is never written through.
TEST(PrivateFilesTest, OwnerOnlyFolderAndExclusiveFiles) {
  const std::filesystem::path base =
      std::filesystem::temp_directory_path() / ("vorns-private-" + std::to_string(getpid()));
  std::filesystem::create_directories(base);
  const char* old = std::getenv("TMPDIR");
  // Copied because setenv may invalidate the pointer getenv returned.
  const std::string saved = old ? old : "";
  setenv("TMPDIR", base.c_str(), 1);
  std::string folder;
  ASSERT_TRUE(platform::MakePrivateTempFolder("x-", folder));
  if (old)
    setenv("TMPDIR", saved.c_str(), 1);
  else
    unsetenv("TMPDIR");
  EXPECT_EQ(folder.rfind(base.string() + "/x-", 0), 0u);
  EXPECT_EQ(folder.back(), '/');
  EXPECT_EQ(Mode(folder), 0700u);

  const std::string path = folder + "f";
  const int32_t f = platform::CreatePrivateFile(path);
  ASSERT_GE(f, 0);
  EXPECT_TRUE(platform::WritePrivateFile(f, "abc", 3));
  platform::ClosePrivateFile(f);
  EXPECT_EQ(Mode(path), 0600u);
  EXPECT_LT(platform::CreatePrivateFile(path), 0);  // never an existing file

  const std::string target = (base / "target").string();
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // link is tried.
  std::ofstream(target) << "keep";
  const std::string link = folder + "link";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  EXPECT_LT(platform::CreatePrivateFile(link), 0);
  std::ifstream in(target);
  std::string kept;
  in >> kept;
  EXPECT_EQ(kept, "keep");
  std::filesystem::remove_all(base);
}

TEST(PrivateFilesTest, Md5InChunksMatchesTheWhole) {
  const std::string text(100000, 'q');
  char whole[33], chunks[33];
  platform::Md5Hex(text.data(), text.size(), whole);
  platform::Md5Stream s;
  // 777 is no multiple of MD5's 64-byte block, so pieces straddle blocks; after 128 full pieces
  // the last one is 544 bytes.
  for (size_t at = 0; at < text.size(); at += 777) s.Update(text.data() + at, std::min<size_t>(777, text.size() - at));
  s.FinalHex(chunks);
  EXPECT_STREQ(whole, chunks);
  s.FinalHex(chunks);  // it starts anew after a digest
  EXPECT_STREQ(chunks, "d41d8cd98f00b204e9800998ecf8427e");
}

}  // namespace
