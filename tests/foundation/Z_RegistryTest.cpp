/*
 * Drives the settings registry through its public calls and checks the text file beneath it. A
 * test opens the product key, writes and reads values there or in a subkey, and closes and reopens
 * to prove that values come back from disk. One test supplies a hand-written file to show which
 * lines the parser accepts. The open key is static state shared by all callers, so the fixture
 * closes it after each test and gives each test its own folder.
 */
#include "foundation/Z_Registry.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/RegistryStore.h"

namespace {

namespace fs = std::filesystem;

// Points the per-user store at a fresh temporary folder for each test.
class RegistryTest : public ::testing::Test {
 protected:
  // The old value is copied because setenv may invalidate the pointer from getenv. hadOld_ tells
  // an unset variable from an empty one, so TearDown can restore either.
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    hadOld_ = old != nullptr;
    if (old) old_ = old;
    // The process id and test name keep runs in parallel from sharing a folder.
    dir_ = fs::temp_directory_path() / ("vorns-registry-" + std::to_string(getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    // Close comes first, while the variable still points at this test's folder.
    Z_Registry::Close();
    if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
    else unsetenv("XDG_CONFIG_HOME");
    fs::remove_all(dir_);
  }
  fs::path dir_;
  std::string old_;
  bool hadOld_ = false;
};

TEST_F(RegistryTest, ValuesRoundTripThroughTheFileUnderTheProductKey) {
  ASSERT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
  EXPECT_STREQ(Z_Registry::RootPath(), "Software\\Zorvik Entertainment\\Kestrovar\\Version 1.0");
  EXPECT_TRUE(Z_Registry::WriteValue(u"ScrollSpeed", 0xA1B2C3D4u));
  EXPECT_TRUE(Z_Registry::WriteBool(u"MasterMute", 1));
  // From here until CloseSubKey, reads and writes go to the subkey.
  ASSERT_TRUE(Z_Registry::OpenSubKey(u"LOD Settings"));
  EXPECT_TRUE(Z_Registry::WriteValue(u"Grass", 2));
  EXPECT_TRUE(Z_Registry::CloseSubKey());
  Z_Registry::Close();

  // A new open reads what the file holds, in its stored forms.
  EXPECT_TRUE(fs::exists(dir_ / "vorns" / "registry.txt"));
  ASSERT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
  uint32_t v = 0;
  uint8_t b = 9;
  EXPECT_TRUE(Z_Registry::ReadValue(u"scrollspeed", v));  // names ignore case
  EXPECT_EQ(v, 0xA1B2C3D4u);
  EXPECT_TRUE(Z_Registry::ReadBool(u"MasterMute", b));
  EXPECT_EQ(b, 1);
  ASSERT_TRUE(Z_Registry::OpenSubKey(u"LOD Settings"));
  EXPECT_TRUE(Z_Registry::ReadValue(u"Grass", v));
  EXPECT_EQ(v, 2u);

  uint32_t type = 0;
  std::vector<uint8_t> bytes;
  // Reads the store directly, below the typed calls: a bool carries the number type but only one
  // byte of data. That length is what tells the two forms apart.
  ASSERT_TRUE(platform::RegistryStore::QueryValue("Software\\Zorvik Entertainment\\Kestrovar\\Version 1.0",
                                                  "MasterMute", type, bytes));
  EXPECT_EQ(type, platform::RegistryStore::kTypeDword);
  EXPECT_EQ(bytes, std::vector<uint8_t>{1});
}

TEST_F(RegistryTest, EachValueFormReadsBackOnlyAsItself) {
  ASSERT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
  ASSERT_TRUE(Z_Registry::WriteValue(u"Number", 7));
  ASSERT_TRUE(Z_Registry::WriteBool(u"Flag", 0));
  // Odd starting values show that a failed read leaves its output untouched.
  uint8_t b = 0x55;
  uint32_t v = 0x12345678u;
  EXPECT_FALSE(Z_Registry::ReadBool(u"Number", b));  // 4 bytes do not fit one
  EXPECT_EQ(b, 0x55);
  EXPECT_FALSE(Z_Registry::ReadValue(u"Flag", v));   // one byte is not a number
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_FALSE(Z_Registry::ReadValue(u"Missing", v));
  EXPECT_EQ(v, 0x12345678u);
  EXPECT_TRUE(Z_Registry::ReadBool(u"Flag", b));
  EXPECT_EQ(b, 0);
}

TEST_F(RegistryTest, KeyStateRules) {
  uint32_t v = 3;
  uint8_t b = 3;
  EXPECT_FALSE(Z_Registry::WriteValue(u"X", 1));  // nothing open
  ASSERT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
  EXPECT_FALSE(Z_Registry::CloseSubKey());  // no subkey open
  ASSERT_TRUE(Z_Registry::OpenSubKey(u"Sub"));
  EXPECT_TRUE(Z_Registry::WriteValue(u"X", 1));
  EXPECT_TRUE(Z_Registry::CloseSubKey());
  // CloseSubKey returned to the product key, which has no X of its own.
  EXPECT_FALSE(Z_Registry::ReadValue(u"X", v));  // it lives in the subkey
  Z_Registry::Close();
  EXPECT_FALSE(Z_Registry::IsOpen());
  EXPECT_FALSE(Z_Registry::WriteValue(u"X", 1));
  EXPECT_FALSE(Z_Registry::WriteBool(u"X", 1));
  EXPECT_FALSE(Z_Registry::ReadValue(u"X", v));
  EXPECT_FALSE(Z_Registry::ReadBool(u"X", b));
  EXPECT_FALSE(Z_Registry::OpenSubKey(u"Sub"));
  // None of the refused reads may have changed the 3 set at the start.
  EXPECT_EQ(v, 3u);
  EXPECT_EQ(b, 3);
}

TEST_F(RegistryTest, DamagedOrForeignFileLinesAreSkipped) {
  // Orphan stands before any key line, Short has two bytes where a number needs four, and Text has
  // another type. Good comes last, so one bad line must not stop the parsing.
  fs::create_directories(dir_ / "vorns");
  std::ofstream(dir_ / "vorns" / "registry.txt")
      << "vorns registry 1\n"
         "value 4 01000000 Orphan\n"
         "key Software\\Zorvik Entertainment\\Kestrovar\\Version 1.0\n"
         "class ZorvikObj\n"
         "value 4 0100 Short\n"
         "value 4 zz000000 BadHex\n"
         "value 4 0100000 OddHex\n"
         "value 99999999999 01000000 BigType\n"
         "value 4\n"
         "value 1 41 Text\n"
         "value 4 2a000000 Good\n";
  ASSERT_TRUE(Z_Registry::Open(u"Kestrovar", 1.0f));
  uint32_t v = 0;
  EXPECT_TRUE(Z_Registry::ReadValue(u"Good", v));
  // Bytes are stored lowest first, so 2a000000 is 0x2A, or 42.
  EXPECT_EQ(v, 42u);
  for (const char16_t* name : {u"Orphan", u"Short", u"BadHex", u"OddHex", u"BigType", u"Text"})
    EXPECT_FALSE(Z_Registry::ReadValue(name, v));
  // Writing keeps the good values and drops the rest.
  EXPECT_TRUE(Z_Registry::WriteValue(u"Other", 5));
  EXPECT_TRUE(Z_Registry::ReadValue(u"Good", v));
  EXPECT_EQ(v, 42u);
  // A name that cannot be kept on one line is refused, not written.
  EXPECT_FALSE(Z_Registry::WriteValue(u"Two\nLines", 5));
  // No temporary file is left behind.
  int files = 0;
  // Only registry.txt may remain, even after the refused write.
  for (const auto& entry : fs::directory_iterator(dir_ / "vorns")) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1);
}

}  // namespace
