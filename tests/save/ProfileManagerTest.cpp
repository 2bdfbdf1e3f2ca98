/*
 * Drives the profile manager against a temporary folder holding real files, and checks both what
 * it keeps in memory and what it leaves on disk. The fixture points the base folder there and
 * records the messages the manager gives; tests put in profile files, load them all and compare
 * files and lookups. The manager is used through static calls, so its state outlives a test and
 * has to be freed in teardown. Expected file contents come from the test kit and are compared as
 * whole files.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "foundation/Z_String.h"
#include "platform/BaseFolder.h"
#include "platform/FileSystem.h"
#include "save/PlayerProfile.h"
#include "save/ProfileManager.h"
#include "tests/foundation/FileSizeLimit.h"
#include "tools/kit/KitProfile.h"

namespace fs = std::filesystem;

namespace {

// The message hook is a plain function pointer and can carry no state, so the texts are gathered
// in a global that SetUp clears.
std::vector<std::u16string> g_messages;
void RecordMessage(const char16_t*, const char16_t* text) { g_messages.push_back(text); }

// A fresh base folder with a "PlayerProfiles" folder the tests fill.
class ProfileStore : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running side by side apart; tests within one process
    // share the path, hence the removal first.
    root_ = fs::temp_directory_path() / ("vorns-profiles-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    fs::create_directories(root_);
    platform::SetBaseFolder(root_.string() + "/");
    platform::ResetCurrentFolder();
    g_messages.clear();
    ProfileManager::SetMessageHook(&RecordMessage);
  }
  void TearDown() override {
    ProfileManager::FreeAllProfiles();
    ProfileManager::SetMessageHook(nullptr);
    platform::SetBaseFolder("");
    platform::ResetCurrentFolder();
    fs::remove_all(root_);
  }
  fs::path Dir() const { return root_ / "PlayerProfiles"; }
  // Makes the folder only when a file is put in, so the test without profiles can check that
  // loading does not create it. An existing file is replaced whole, and the stream closes at the
  // end of the statement, so the bytes are written out before the next load.
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) {
    fs::create_directories(Dir());
    std::ofstream(Dir() / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), long(bytes.size()));
  }
  std::vector<uint8_t> Get(const std::string& name) const {
    std::ifstream in(Dir() / name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    // Iterating a folder that does not exist would throw, so its absence counts as no files.
    if (fs::exists(Dir()))
      for (const auto& e : fs::directory_iterator(Dir())) names.insert(e.path().filename().string());
    return names;
  }
  // A profile as the engine writes it: the whole key table (without a
  // database only the system keys are bound).
  static kit::ProfileDesc Desc(uint32_t id, const std::u16string& name) {
    kit::ProfileDesc d;
    d.id = id;
    d.name = d.fileName = name;
    // The keys come from the engine's own defaults because these files are compared with what the
    // manager writes back, where the whole table is stored.
    KeyBindings keys;
    keys.SetDefaults();
    for (uint32_t i = 0; i < KeyBindings::kActionCount; ++i)
      d.keys.push_back({keys.GetKey(i), keys.GetModifiers(i), keys.GetFireOnPress(i)});
    return d;
  }
  static std::u16string Text(const Z_String& s) { return std::u16string(s.GetWide(), size_t(s.GetLength())); }
  static std::u16string CurrentName() {
    Z_String name;
    ProfileManager::LoadCurrentProfileName(name);
    return Text(name);
  }

  fs::path root_;
};

TEST_F(ProfileStore, NoProfilesGiveTheBuiltInDefaultAndWriteNothing) {
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  EXPECT_EQ(CurrentName(), u"");
  PlayerProfile* p = ProfileManager::GetCurrentProfile();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Text(p->info.name), u"Default");
  EXPECT_EQ(ProfileManager::FirstProfile(), nullptr);
  EXPECT_FALSE(fs::exists(Dir()));
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(ProfileStore, LoadsSortsByIdAndSelectsTheCurrentInAnyCase) {
  Put("profileZed.kvf", kit::BuildProfile(Desc(9, u"Zed")));
  Put("profileAna.kvf", kit::BuildProfile(Desc(4, u"Ana")));
  Put("other.KVF", kit::BuildProfile(Desc(5, u"Upper")));  // extension case counts: not a profile
  Put("profiles.dat", kit::BuildCurrentProfileFile(u"zED"));
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  EXPECT_EQ(CurrentName(), u"zED");  // kept as stored; looked up ignoring case
  EXPECT_EQ(Text(ProfileManager::GetCurrentProfile()->info.name), u"Zed");
  std::vector<uint32_t> ids;
  // NextProfile takes no argument: the manager holds the position, and FirstProfile starts it
  // over. A second walk inside this one would disturb it.
  for (PlayerProfile* p = ProfileManager::FirstProfile(); p; p = ProfileManager::NextProfile()) ids.push_back(p->id);
  EXPECT_EQ(ids, (std::vector<uint32_t>{4, 9}));
  EXPECT_EQ(ProfileManager::CreateProfile()->id, 10u);  // after the highest id read
  EXPECT_TRUE(g_messages.empty());

  // A name that matches no profile leaves the built-in one current.
  ProfileManager::FreeAllProfiles();
  Put("profiles.dat", kit::BuildCurrentProfileFile(u"Nobody"));
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  EXPECT_EQ(CurrentName(), u"");
  EXPECT_EQ(Text(ProfileManager::GetCurrentProfile()->info.name), u"Default");
}

TEST_F(ProfileStore, DamagedProfilesAreSetAsideNeverDeleted) {
  auto with = [](auto change) {
    kit::ProfileDesc d = Desc(3, u"Bad");
    change(d);
    return kit::BuildProfile(d);
  };
  const std::vector<uint8_t> good = kit::BuildProfile(Desc(1, u"Ana"));
  // The list count of 512 and the empty name can be parsed but fail validation, while the other
  // four fail as they are read; both kinds are set aside alike.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> bad = {
      {"profileOld.kvf", with([](kit::ProfileDesc& d) { d.version = 0.9f; })},
      {"profileNew.kvf", with([](kit::ProfileDesc& d) { d.version = 1.85f; })},
      {"profileList.kvf", with([](kit::ProfileDesc& d) { d.counts[0] = 512; })},
      {"profileName.kvf", with([](kit::ProfileDesc& d) { d.name = u""; })},
      {"profileRecord.kvf", with([](kit::ProfileDesc& d) {
         d.carriedRecords = {{1}};
         d.carriedRecordVersion = 2;
       })},
      {"profileCut.kvf", std::vector<uint8_t>(good.begin(), good.begin() + 40)},
  };
  Put("profileAna.kvf", good);
  for (const auto& [name, bytes] : bad) Put(name, bytes);
  Put("profileCut.kvf.damaged", {1, 2, 3});  // an earlier one: the new one takes the next number
  Put("profiles.dat", kit::BuildCurrentProfileFile(u"Bad"));

  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  // Six files were set aside, yet there is one message for them all.
  ASSERT_EQ(g_messages.size(), 1u);
  EXPECT_TRUE(g_messages[0].ends_with(
      u"These files have been set aside with the extension .damaged and all your settings have been reset."));
  // Set aside means renamed with the contents intact: the old path is gone and the new one holds
  // the same bytes.
  for (const auto& [name, bytes] : bad) {
    const std::string aside = name + (name == "profileCut.kvf" ? ".damaged2" : ".damaged");
    EXPECT_FALSE(fs::exists(Dir() / name)) << name;
    EXPECT_EQ(ProfileManager::FindProfile(Z_String(name.c_str())), nullptr);
    EXPECT_EQ(Get(aside), bytes) << aside;
  }
  EXPECT_EQ(Get("profileCut.kvf.damaged"), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(Get("profileAna.kvf"), good);  // untouched
  // The current profile went: the built-in one serves.
  EXPECT_EQ(Text(ProfileManager::GetCurrentProfile()->info.name), u"Default");
  EXPECT_EQ(ProfileManager::FirstProfile()->id, 1u);
  EXPECT_EQ(ProfileManager::NextProfile(), nullptr);
}

TEST_F(ProfileStore, AProfileKeptUnderItsGuidTextComesBack) {
  // Its name cannot be a file name, so it was written under the GUID text.
  kit::ProfileDesc d = Desc(6, u"a/b:c");
  d.fileName = u"{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}";
  // The name on disk is built from the stored file name, between "profile" and ".kvf", and not
  // from the player's name, by which the lookup below finds it.
  Put("profile{0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0}.kvf", kit::BuildProfile(d));
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  EXPECT_TRUE(g_messages.empty());
  ASSERT_NE(ProfileManager::FindProfile(Z_String(u"a/b:c")), nullptr);
}

TEST_F(ProfileStore, OlderProfilesAndStoredPasswordsAreWrittenBackAtOnce) {
  kit::ProfileDesc old = Desc(2, u"Ana");
  // Version 1.0 holds no GUID, so reading makes a new one and marks the profile as changed; the
  // load then writes it back and clears the mark. Bo's file is marked for its stored password
  // alone.
  old.version = 1.0f;
  old.secondLogin = u"secret";
  Put("profileAna.kvf", kit::BuildProfile(old));
  kit::ProfileDesc pw = Desc(3, u"Bo");
  pw.secondLogin = u"hunter2";
  Put("profileBo.kvf", kit::BuildProfile(pw));
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());

  PlayerProfile* ana = ProfileManager::FindProfile(Z_String(u"ANA"));
  ASSERT_NE(ana, nullptr);
  EXPECT_EQ(ana->changed, 0);
  kit::ProfileDesc want = Desc(2, u"Ana");
  std::memcpy(want.guid, ana->guid, 16);  // the fresh one
  want.extraOption = 0;                   // an older file's fill-in
  EXPECT_EQ(Get("profileAna.kvf"), kit::BuildProfile(want));
  EXPECT_EQ(Get("profileBo.kvf"), kit::BuildProfile(Desc(3, u"Bo")));
}

TEST_F(ProfileStore, SavingReplacesWholeFilesOrLeavesTheOldOne) {
  Put("profileAna.kvf", kit::BuildProfile(Desc(1, u"Ana")));
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  PlayerProfile* ana = ProfileManager::FindProfile(Z_String(u"Ana"));
  ASSERT_NE(ana, nullptr);
  const std::vector<uint8_t> old = Get("profileAna.kvf");
  ana->audio.values[ProfileAudioSettings::kMasterVolume] = 75;
  {
    // Half the old size makes the write fail partway. The limit covers only this block, so the
    // later save goes through.
    FileSizeLimit limit(old.size() / 2);
    EXPECT_FALSE(ProfileManager::SavePlayerProfile(ana));
  }
  EXPECT_EQ(Get("profileAna.kvf"), old);
  EXPECT_EQ(Files(), (std::set<std::string>{"profileAna.kvf"}));  // no temporary left
  EXPECT_FALSE(ProfileManager::SavePlayerProfile(nullptr));
  ASSERT_TRUE(ProfileManager::SavePlayerProfile(ana));
  kit::ProfileDesc want = Desc(1, u"Ana");
  want.audio[4] = 75;
  EXPECT_EQ(Get("profileAna.kvf"), kit::BuildProfile(want));

  ProfileManager::SetCurrentProfile(Z_String(u"Nobody"));  // no such profile: nothing written
  EXPECT_FALSE(fs::exists(Dir() / "profiles.dat"));
  ProfileManager::SetCurrentProfile(Z_String(u"Ana"));
  EXPECT_EQ(Get("profiles.dat"), kit::BuildCurrentProfileFile(u"Ana"));
  EXPECT_EQ(ana->changed, 1);
  EXPECT_EQ(ProfileManager::GetCurrentProfile(), ana);
}

TEST_F(ProfileStore, CreatingRemovingAndNames) {
  ASSERT_TRUE(ProfileManager::LoadAllProfiles());
  PlayerProfile* p = ProfileManager::CreateProfile();
  EXPECT_EQ(p->id, 1u);
  p->info.name = u"Ana";
  p->info.fileName = u"AnaFile";
  ProfileManager::SetCurrentProfile(Z_String(u"Ana"));
  Z_String name;
  // The online name takes precedence once set; until then the profile's name is given. Replays use
  // the file name instead.
  ProfileManager::GetCurrentPlayerName(name);
  EXPECT_EQ(Text(name), u"Ana");
  p->info.onlineName = u"AnaNet";
  ProfileManager::GetCurrentPlayerName(name);
  EXPECT_EQ(Text(name), u"AnaNet");
  ProfileManager::GetReplayProfileName(name);
  EXPECT_EQ(Text(name), u"AnaFile");

  EXPECT_FALSE(ProfileManager::RemoveProfile(Z_String(u"")));
  EXPECT_FALSE(ProfileManager::RemoveProfile(Z_String(u"Bo")));
  EXPECT_TRUE(ProfileManager::RemoveProfile(Z_String(u"ana")));
  EXPECT_EQ(ProfileManager::FirstProfile(), nullptr);
  // RemoveProfile only takes the profile out of the list; the caller then owns it and must delete
  // it, as FreeAllProfiles no longer reaches it. The pointer has to be held beforehand.
  delete p;
  // Removing the current profile puts the built-in one back in its place.
  EXPECT_EQ(Text(ProfileManager::GetCurrentProfile()->info.name), u"Default");

  // A name also has to serve as part of a file name, so separators, a colon, a question mark, a
  // dot and a tab are refused. Blanks alone fail, yet a blank between letters passes.
  struct Case {
    const char16_t* name;
    bool ok;
  } cases[] = {{u"Ana", true},  {u"a b", true},  {u"", false},    {u"   ", false}, {u"a.b", false},
               {u"a:b", false}, {u"a/b", false}, {u"a\\b", false}, {u"a?", false},  {u"a\tb", false}};
  for (const Case& c : cases) EXPECT_EQ(ProfileManager::ProbeProfileName(Z_String(c.name)), c.ok);
  for (const auto& e : fs::directory_iterator(root_))  // no trial file left
    EXPECT_EQ(e.path().filename(), "PlayerProfiles");

  // The check looks at the end of the path, in exact case, and needs the dot: "kvf" alone fails.
  EXPECT_TRUE(ProfileManager::HasProfileExtension(Z_String(u"x\\profileA.kvf")));
  EXPECT_FALSE(ProfileManager::HasProfileExtension(Z_String(u"profileA.KVF")));
  EXPECT_FALSE(ProfileManager::HasProfileExtension(Z_String(u"profileA.kvfx")));
  EXPECT_FALSE(ProfileManager::HasProfileExtension(Z_String(u"kvf")));
}

}  // namespace
