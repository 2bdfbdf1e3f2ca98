/*
 * Checks reading and writing of ini files through real files on disk. Each test writes a starting
 * text to a temporary file, calls the ini functions by path and removes the file at the end.
 * Writes are judged by reading the values back, so those checks rely on the reading rules tested
 * first.
 */
#include "platform/IniFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {

// mkstemp replaces the X's in place, hence the writable array. The descriptor is closed because
// the stream reopens the file by name, and the temporary stream flushes at the end of its
// statement, before the name is returned.
std::string TempIni(const char* text) {
  char name[] = "/tmp/vorns-ini-XXXXXX";
  int fd = mkstemp(name);
  close(fd);
  std::ofstream(name) << text;
  return name;
}

}  // namespace

TEST(IniFile, ProfileRules) {
  std::string file = TempIni(
      "; comment\n[VideoState]\nWidth = 800 \n[localization]\r\nLanguage=\"KOR\"\r\n"
      "Empty=\nNumber= -12abc\n");
  char buf[64];
  // Sections and keys without regard to case, values trimmed and unquoted.
  EXPECT_EQ(platform::IniGetInt(file, "videostate", "WIDTH", 1024), 800);
  EXPECT_EQ(platform::IniGetString(file, "Localization", "language", "", buf, sizeof buf), 3u);
  EXPECT_STREQ(buf, "KOR");
  // Missing section or key: the default; a present empty value stays empty.
  EXPECT_EQ(platform::IniGetInt(file, "VideoState", "Height", 768), 768);
  EXPECT_EQ(platform::IniGetInt(file, "Nope", "Width", 5), 5);
  platform::IniGetString(file, "Localization", "Empty", "dflt", buf, sizeof buf);
  EXPECT_STREQ(buf, "");
  platform::IniGetString(file, "Localization", "Missing", "dflt", buf, sizeof buf);
  EXPECT_STREQ(buf, "dflt");
  // Leading number only; cut to the caller's buffer.
  EXPECT_EQ(platform::IniGetInt(file, "Localization", "Number", 0), -12);
  // Room for two characters and the terminator: "KOR" is cut to "KO" and the result is 2, the
  // length stored.
  char small[3];
  EXPECT_EQ(platform::IniGetString(file, "Localization", "Language", "", small, sizeof small), 2u);
  EXPECT_STREQ(small, "KO");
  std::remove(file.c_str());
}

TEST(IniFile, WritesReplaceAddAndCreate) {
  std::string file = TempIni("[Sound]\nMapSoundsEnabled=1\n\n[Other]\nx=1\n");
  // The key exists in another case, so its 1 must be replaced; the read below expects 0.
  EXPECT_TRUE(platform::IniWriteString(file, "sound", "MAPSOUNDSENABLED", "0"));
  EXPECT_TRUE(platform::IniWriteString(file, "Sound", "NumSFXChannels", "12"));
  EXPECT_TRUE(platform::IniWriteString(file, "VideoState", "Width", "640"));
  EXPECT_EQ(platform::IniGetInt(file, "Sound", "MapSoundsEnabled", 9), 0);
  EXPECT_EQ(platform::IniGetInt(file, "Sound", "NumSFXChannels", 9), 12);
  EXPECT_EQ(platform::IniGetInt(file, "Other", "x", 9), 1);
  EXPECT_EQ(platform::IniGetInt(file, "VideoState", "Width", 9), 640);
  std::remove(file.c_str());
  // A file that does not exist yet is created.
  EXPECT_TRUE(platform::IniWriteString(file, "A", "b", "c"));
  // "c" has no leading number and reads as 0, while a missing key would give the default 7.
  EXPECT_EQ(platform::IniGetInt(file, "A", "b", 7), 0);
  std::remove(file.c_str());
  EXPECT_FALSE(platform::IniWriteString("/nonexistent-folder/x.ini", "A", "b", "c"));
}
